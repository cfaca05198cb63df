#!/usr/bin/env python3
"""Serves the web build's folder on 127.0.0.1 with the headers that make its page cross-origin isolated.

    tools/serve_web.py [--port N] [--no-isolation] [FOLDER]

FOLDER is build-web/ beside this script's folder unless given; the port is 8640 unless given (0 takes a
free one). The page is then http://127.0.0.1:PORT/zindrel.html. The first line printed is the address it
serves on. --no-isolation leaves out the headers, to see the page's one-thread fallback.
"""

import argparse
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    """Files of the folder, never cached, with the isolation headers unless told otherwise."""

    isolated = True
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".js": "text/javascript", ".wasm": "application/wasm", ".bmp": "image/bmp"}

    def end_headers(self):
        if self.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        if os.environ.get("ZU_SERVE_QUIET") != "1":
            super().log_message(format, *args)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description="Serve the web build on 127.0.0.1 with cross-origin isolation.")
    parser.add_argument("folder", nargs="?", default=os.path.join(here, "..", "build-web"))
    parser.add_argument("--port", type=int, default=8640)
    parser.add_argument("--no-isolation", action="store_true", help="leave out the isolation headers")
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.folder, "zindrel.html")):
        sys.exit(f"serve_web.py: {options.folder} holds no zindrel.html; build it with cmake --workflow --preset web")
    handler = functools.partial(type("Page", (Handler,), {"isolated": not options.no_isolation}),
                                directory=options.folder)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler)
    except OSError as error:
        sys.exit(f"serve_web.py: cannot serve on 127.0.0.1:{options.port}: {error.strerror}")
    print(f"http://127.0.0.1:{server.server_address[1]}/zindrel.html", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()

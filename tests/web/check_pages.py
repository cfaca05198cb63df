#!/usr/bin/env python3
"""The web page in headless Chromium: its frames against the Linux golden frames, a key, its frame rate.

    check_pages.py --url http://127.0.0.1:PORT/zindrel.html --compare build/tests/compare_frames [--out DIR]
    check_pages.py --url ... --rate FRAMES --threads N       (prints the page's summary line only)

Chromium is driven through its DevTools protocol over a pipe (--remote-debugging-pipe), with Python's standard
library alone. The checks: frames 1, 2, 100 and 719 on one thread and on four, and frame 100 at 320 x 200, equal
the golden frames in every pixel outside the top-left 160 x 24 box (the frame-rate text); D held for some
frames of a run moves the second pyramid to the right of where it is drawn without it; a bad option shows the
command line's message; without cross-origin isolation (an address given by --plain-url) the page says so and
draws frame 2 on one thread. Exit 0 when every check passed, 1 otherwise.
"""

import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

BOX = (160, 24)  # where each platform draws the frame-rate text in its own figures
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")


class Browser:
    """Headless Chromium with one page, spoken to over the DevTools pipe (JSON messages ended by NUL)."""

    def __init__(self, executable):
        self.profile = tempfile.mkdtemp(prefix="zindrel-chromium.")
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        arguments = [executable, "--headless=new", "--remote-debugging-pipe", "--disable-gpu",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-extensions", "--no-first-run", "--no-default-browser-check",
                     "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                     "--user-data-dir=" + self.profile, "about:blank"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")  # Chromium refuses to start as root with its sandbox

        def pipes():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        self.process = subprocess.Popen(arguments, pass_fds=(3, 4), preexec_fn=pipes, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.pending = b""
        self.next_id = 0
        self.console = []  # the page's console lines and uncaught exceptions, once Runtime is enabled
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        self.page("Runtime.enable")

    def call(self, method, params=None, session=None, timeout=60):
        """Sends one command and returns its result; raises RuntimeError on an error or a timeout."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            while b"\0" not in self.pending:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise RuntimeError(f"Chromium gave no answer to {method}")
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise RuntimeError("Chromium closed its pipe")
                self.pending += chunk
            line, self.pending = self.pending.split(b"\0", 1)
            answer = json.loads(line)
            if answer.get("method") == "Runtime.consoleAPICalled":
                self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in answer["params"]["args"]))
            elif answer.get("method") == "Runtime.exceptionThrown":
                self.console.append(answer["params"]["exceptionDetails"].get("exception", {}).get("description", "?"))
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error'].get('message')}")
                return answer.get("result", {})

    def page(self, method, params=None, timeout=60):
        return self.call(method, params, self.session, timeout)

    def evaluate(self, expression):
        result = self.page("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def open(self, url):
        self.page("Page.navigate", {"url": url})

    def text(self, element):
        return self.evaluate(f"(document.getElementById('{element}') || {{}}).textContent || ''")

    def wait_end(self, timeout):
        """Waits until the program has ended; returns the page's status line."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.text("zindrel-status")
            if status.startswith("ended") or status.startswith("stopped"):
                return status
            time.sleep(0.05)
        raise RuntimeError(f"the page did not end within {timeout} s (status: {self.text('zindrel-status')!r})")

    def key(self, kind, code, key, virtual_key):
        self.page("Input.dispatchKeyEvent", {"type": kind, "code": code, "key": key,
                                             "windowsVirtualKeyCode": virtual_key, "nativeVirtualKeyCode": virtual_key})

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def run_page(browser, url, timeout=120):
    """Opens the page, waits for the end of its run; returns (status, summary, log, PNG bytes or None)."""
    browser.open(url)
    status = browser.wait_end(timeout)
    source = browser.evaluate("document.getElementById('zindrel-frame').getAttribute('src') || ''")
    png = base64.b64decode(source.split(",", 1)[1]) if source.startswith("data:image/png;base64,") else None
    return status, browser.text("zindrel-summary"), browser.text("zindrel-log"), png


def compare(tool, golden, png, out):
    """True when the PNG equals the golden frame outside the box; compare_frames prints the verdict."""
    with open(out, "wb") as file:
        file.write(png)
    return subprocess.run([tool, golden, out, str(BOX[0]), str(BOX[1])]).returncode == 0


def read_png_rgb(path):
    """The rows of an 8-bit RGB or RGBA PNG without interlacing, as (width, height, rows of RGB bytes)."""
    import struct
    import zlib
    with open(path, "rb") as file:
        data = file.read()
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, color, _, _, interlace = header
    if depth != 8 or color not in (2, 6) or interlace:
        raise ValueError(f"{path}: not an 8-bit RGB or RGBA PNG without interlacing")
    step = 3 if color == 2 else 4
    raw, stride, rows, previous = zlib.decompress(b"".join(chunks)), width * step, [], bytearray(width * step)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up, corner = previous[i], previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        rows.append(bytes(line) if step == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3))
    return width, height, rows


def drawn_columns(path):
    """The rows of the frame and the mean column of its pixels that differ from the background (the
    bottom-right pixel's colour), below the text box."""
    width, height, rows = read_png_rgb(path)
    background = rows[-1][-3:]
    total = count = 0
    for y in range(BOX[1], height):
        row = rows[y]
        for x in range(width):
            if row[3 * x:3 * x + 3] != background:
                total += x
                count += 1
    return rows, total / count if count else -1.0


def check_frames(browser, base, tool, out, threads_list):
    ok = True
    for threads in threads_list:
        for frame in (1, 2, 100, 719):
            name = f"demo_frame_{frame:04d}"
            started = time.monotonic()
            status, summary, log, png = run_page(browser, f"{base}?frames={frame}&threads={threads}")
            print(f"web: frames={frame} threads={threads}: {summary or status} ({time.monotonic() - started:.1f} s)")
            if png is None or not compare(tool, os.path.join(GOLDEN, name + ".png"), png,
                                          os.path.join(out, f"{name}_threads{threads}.png")):
                print(f"web: frame {frame} on {threads} thread(s) is wrong or missing; status {status!r}; log:\n{log}")
                ok = False
    # A sized frame, from the address's size option.
    status, summary, log, png = run_page(browser, f"{base}?frames=100&threads=4&size=320x200")
    print(f"web: frames=100 threads=4 size=320x200: {summary or status}")
    if png is None or not compare(tool, os.path.join(GOLDEN, "demo_320x200_frame_0100.png"), png,
                                  os.path.join(out, "demo_320x200_frame_0100.png")):
        print(f"web: the 320 x 200 frame is wrong or missing; status {status!r}; log:\n{log}")
        ok = False
    return ok


def check_key(browser, base, out):
    """D pressed through the DevTools protocol for a few frames of a 100-frame run: the second pyramid ends
    further right than in the golden frame 100, and the first one where it is there."""
    url = f"{base}?frames=100&max-fps=50&threads=1"
    browser.open(url)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and "running" not in browser.text("zindrel-status"):
        time.sleep(0.02)
    time.sleep(0.6)  # some 30 frames drawn at 50 a second before the key goes down
    browser.key("keyDown", "KeyD", "d", 68)
    time.sleep(0.1)
    browser.key("keyUp", "KeyD", "d", 68)
    status = browser.wait_end(60)
    source = browser.evaluate("document.getElementById('zindrel-frame').getAttribute('src') || ''")
    if not source.startswith("data:image/png;base64,"):
        print(f"web: the key run left no frame; status {status!r}")
        return False
    moved = os.path.join(out, "key_d_0100.png")
    with open(moved, "wb") as file:
        file.write(base64.b64decode(source.split(",", 1)[1]))
    golden_rows, before = drawn_columns(os.path.join(GOLDEN, "demo_frame_0100.png"))
    rows, after = drawn_columns(moved)
    # The first pyramid lies left of the middle, the second one starts right of it and moves right.
    first_same = all(rows[y][:3 * 320] == golden_rows[y][:3 * 320] for y in range(BOX[1], len(rows)))
    print(f"web: D held for some frames: the drawn pixels' mean column went from {before:.1f} to {after:.1f}, "
          f"the left half {'unchanged' if first_same else 'changed'}")
    if not (after > before + 1.0 and first_same):
        print("web: D did not move the second pyramid alone to the right")
        return False
    return True


def check_messages(browser, base, plain, tool, out):
    ok = True
    status, _, log, _ = run_page(browser, f"{base}?frames=0")
    expected = 'zindrel: --frames needs a whole number from 1 to 4294967295, not "0"'
    if expected not in log or "exit code 2" not in status:
        print(f"web: a bad frames value showed {log!r} ({status}), not the command line's message")
        ok = False
    else:
        print("web: frames=0 shows the command line's message and ends with exit code 2")
    if plain:
        status, summary, log, png = run_page(browser, f"{plain}?frames=2&threads=4")
        note = browser.text("zindrel-note")
        if "one thread" not in note or png is None or "2 frames" not in summary:
            print(f"web: the page without isolation showed {note!r}, {summary!r}, {status}")
            ok = False
        elif not compare(tool, os.path.join(GOLDEN, "demo_frame_0002.png"), png,
                         os.path.join(out, "demo_frame_0002_one_thread_build.png")):
            print("web: the one-thread build's frame 2 differs from the golden frame")
            ok = False
        else:
            print(f"web: without isolation: {note}")
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--url", required=True, help="the page served with the isolation headers")
    parser.add_argument("--plain-url", help="the page served without them")
    parser.add_argument("--compare", help="the native compare_frames program")
    parser.add_argument("--out", default=tempfile.gettempdir(), help="where the browser's frames are written")
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--rate", type=int, help="run this many frames and print the summary line only")
    parser.add_argument("--threads", type=int, default=1)
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    browser = Browser(options.chromium)
    try:
        if options.rate:
            status, summary, log, _ = run_page(browser, f"{options.url}?frames={options.rate}&threads={options.threads}",
                                               timeout=600)
            print(summary or f"{status}\n{log}")
            return 0 if summary else 1
        ok = check_frames(browser, options.url, options.compare, options.out, (1, 4))
        ok = check_key(browser, options.url, options.out) and ok
        ok = check_messages(browser, options.url, options.plain_url, options.compare, options.out) and ok
    finally:
        browser.close()
    print("web: every page check passed" if ok else "web: a page check failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

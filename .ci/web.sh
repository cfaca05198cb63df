#!/usr/bin/env bash
# CI stage: the web page. Installs Debian's emscripten and Chromium where missing, builds the web preset (the
# page with its threaded and one-thread modules), runs the renderer's test subset compiled to WebAssembly
# under Node.js (the web-test preset: the fast forms against their plain twins, bands, threads, the draw),
# serves the page on 127.0.0.1 with and without cross-origin isolation, and drives headless Chromium through
# it (tests/web/check_pages.py): frames 1, 2, 100 and 719 on one thread and on four, and frame 100 at
# 320 × 200, must equal the Linux golden frames outside the top-left 160 × 24 box of the frame-rate text; D
# must move the second pyramid; a bad option must show the command line's message; the page without
# isolation must say so and draw on one thread. Needs the Linux build's compare_frames (the test preset
# builds it).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
STAGE=web
source .ci/steps.sh

step "install emscripten, Chromium and googletest's sources"
install_missing emscripten chromium googletest python3
export NODE_PATH=/usr/share/nodejs  # where Debian's emscripten finds its JavaScript packages

step "the web preset: build-web/zindrel.html, its modules and the texture"
cmake --workflow --preset web
for file in zindrel.html zindrel.js zindrel.wasm zindrel.worker.js zindrel-one-thread.js zindrel-one-thread.wasm \
            QM_VOLK.bmp; do
  test -s "build-web/$file"
done

step "the web-test preset: the renderer's test subset under Node.js"
cmake --workflow --preset web-test

step "the page in headless Chromium"
[ -x build/tests/compare_frames ] || cmake --build build --target compare_frames
export ZU_SERVE_QUIET=1
scratch=$(mktemp -d /tmp/zindrel-web.XXXXXX)
python3 tools/serve_web.py --port 0 build-web >"$scratch/served" &
server=$!
python3 tools/serve_web.py --port 0 --no-isolation build-web >"$scratch/served-plain" &
plain_server=$!
trap 'kill $server $plain_server 2>/dev/null || true; rm -rf "$scratch"' EXIT
# The address each server prints once it listens.
address() {
  for _ in $(seq 100); do
    if [ -s "$1" ]; then head -1 "$1"; return; fi
    sleep 0.05
  done
  echo "web: the server did not start" >&2
  return 1
}
url=$(address "$scratch/served")
plain_url=$(address "$scratch/served-plain")
python3 tests/web/check_pages.py --url "$url" --plain-url "$plain_url" --compare build/tests/compare_frames \
        --out "$scratch"

step
echo "web: finished in $(( $(date +%s) - started )) s"

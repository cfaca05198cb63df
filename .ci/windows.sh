#!/usr/bin/env bash
# CI stage: the Windows program and its tests, cross-built with mingw-w64 and run under Wine on the display
# that .ci/run starts. The program's frames 1, 2, 100 and 719 (and frame 100 at 320 × 200) must equal the
# Linux golden frames in every pixel outside the top-left 160 × 24 box, where Wine draws the frame-rate text
# in its own font. Needs the Linux build's compare_frames (the test preset builds it); installs what a fresh
# machine lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
STAGE=windows
source .ci/steps.sh

step "install the cross compilers, Wine and googletest's sources"
install_missing g++-mingw-w64-x86-64-posix wine wine64 googletest
if [ -z "${DISPLAY:-}" ]; then
  echo "windows: no display; .ci/run starts Xvfb for this stage" >&2
  exit 1
fi

step "a Wine prefix, made offline"
# No Mono or Gecko installers, no menu entries, no window manager to wait for; the prefix is this run's own.
WINEPREFIX=$(mktemp -d /tmp/zindrel-wine.XXXXXX)
export WINEPREFIX WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineserver -p  # one server for the whole stage, stopped by cleanup
wine wineboot --init
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null

step "the windows preset: build-windows/zindrel.exe and its texture"
cmake --workflow --preset windows
test -f build-windows/zindrel.exe -a -f build-windows/QM_VOLK.bmp

step "frames 1, 2, 100 and 719, and frame 100 at 320 × 200, under Wine against the Linux golden frames"
[ -x build/tests/compare_frames ] || cmake --build build --target compare_frames
# Runs the program under Wine in build-windows. A run that fails is reported with its exit status and run
# once more with Wine's error messages on, so the log says why; the stage fails if that one fails too (one
# run of a fresh prefix's first program once ended with status 1 and no word, and never again by hand).
demo() {
  local status=0
  (cd build-windows && wine ./zindrel.exe "$@") || status=$?
  [ "$status" -eq 0 ] && return 0
  echo "windows: zindrel.exe $* exited with status $status; once more with Wine's error messages" >&2
  (cd build-windows && WINEDEBUG=err+all wine ./zindrel.exe "$@")
}
for frame in 1 2 100 719; do
  name=$(printf 'demo_frame_%04d' "$frame")
  rm -f "build-windows/$name.bmp"
  demo --frames "$frame" --screenshot "$name.bmp"
  build/tests/compare_frames "tests/golden/$name.png" "build-windows/$name.bmp" 160 24
done
# A PNG screenshot goes through the system's encoder; the plain form of every fast path draws the same.
demo --frames 100 --screenshot demo_frame_0100.png
build/tests/compare_frames tests/golden/demo_frame_0100.png build-windows/demo_frame_0100.png 160 24
ZU_PLAIN_PATHS=1 demo --frames 719 --screenshot plain_0719.bmp
build/tests/compare_frames tests/golden/demo_frame_0719.png build-windows/plain_0719.bmp 160 24
# A frame of another size: the same pixels as the Linux one of that size.
demo --size 320x200 --frames 100 --screenshot demo_320x200_frame_0100.bmp
build/tests/compare_frames tests/golden/demo_320x200_frame_0100.png build-windows/demo_320x200_frame_0100.bmp 160 24

step "the windows-test preset: the renderer's tests and the program's under Wine"
cmake --workflow --preset windows-test

step
echo "windows: finished in $(( $(date +%s) - started )) s"

#!/usr/bin/env bash
# Soak: the demo drawn headless for many frames. Passes when the peak resident memory of the long run stays
# within a little of a 1,000-frame run's, and when a run under LeakSanitizer ends with nothing leaked.
# Usage: fuzz/soak.sh [FRAMES] (default 100000). SOAK_LEAK_FRAMES sets the frames of the leak run
# (default FRAMES); SOAK_VALGRIND_FRAMES, when set, adds a valgrind memcheck run of that many frames.
# Needs GNU time (/usr/bin/time, Debian package "time") for the peak resident memory.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
frames=${1:-100000}
leak_frames=${SOAK_LEAK_FRAMES:-$frames}
short_frames=1000
slack_kb=256  # allocator noise allowed above the short run's peak

if [ ! -x /usr/bin/time ]; then
  echo "soak: needs GNU time at /usr/bin/time (apt-get install time)"
  exit 2
fi

cmake --preset default >/dev/null
cmake --build build --target zindrel texture
cmake --preset asan >/dev/null
cmake --build build-asan --target zindrel texture

work=$(mktemp -d "${TMPDIR:-/tmp}/zindrel-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp build/QM_VOLK.bmp "$work/"

# Runs the demo binary $1 headless for $2 frames in the scratch folder, its output in $work/run.log, and
# prints its peak resident set in kB and its wall time in seconds; fails as the program does.
run_demo() {
  local rc=0
  (cd "$work" && /usr/bin/time -f "%M %e" -o "$work/time.out" "$1" --headless --frames "$2" \
    --screenshot soak.png) >"$work/run.log" 2>&1 || rc=$?
  cat "$work/time.out"
  return $rc
}

start=$(date +%s)
status=0
echo "-- release build: $short_frames frames, then $frames frames"
read -r short_kb short_s <<<"$(run_demo "$root/build/zindrel" "$short_frames" | tail -n 1)"
read -r long_kb long_s <<<"$(run_demo "$root/build/zindrel" "$frames" | tail -n 1)"
echo "peak resident memory: ${short_kb} kB at frame $short_frames (${short_s} s)," \
  "${long_kb} kB at frame $frames (${long_s} s)"
if [ "$long_kb" -gt $(( short_kb + slack_kb )) ]; then
  echo "soak: resident memory grew by $(( long_kb - short_kb )) kB"
  status=1
fi

echo "-- ASan+UBSan build with LeakSanitizer: $leak_frames frames"
if out=$(ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_demo "$root/build-asan/zindrel" "$leak_frames"); then
  read -r leak_kb leak_s <<<"$(echo "$out" | tail -n 1)"
  echo "no leaks, no sanitizer reports (${leak_s} s, peak ${leak_kb} kB)"
else
  echo "soak: the sanitizer run failed"
  tail -n 40 "$work/run.log"
  status=1
fi

if [ -n "${SOAK_VALGRIND_FRAMES:-}" ] && command -v valgrind >/dev/null 2>&1; then
  echo "-- valgrind memcheck: $SOAK_VALGRIND_FRAMES frames"
  if (cd "$work" && valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=3 \
        "$root/build/zindrel" --headless --frames "$SOAK_VALGRIND_FRAMES" --screenshot soak.png); then
    echo "valgrind: no errors, nothing leaked"
  else
    echo "soak: valgrind found errors"
    status=1
  fi
fi
echo "soak: $([ $status -eq 0 ] && echo passed || echo FAILED) in $(( $(date +%s) - start )) s"
exit $status

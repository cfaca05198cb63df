#!/usr/bin/env bash
# Soak: the demo drawn headless for many frames. Passes when the resident memory of the long run does not
# grow past what a short run reaches, and when a run under LeakSanitizer ends with nothing leaked.
# Usage: fuzz/soak.sh [FRAMES] (default 100000). SOAK_LEAK_FRAMES sets the frames of the leak run
# (default FRAMES); SOAK_VALGRIND_FRAMES, when set, adds a valgrind memcheck run of that many frames.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
frames=${1:-100000}
leak_frames=${SOAK_LEAK_FRAMES:-$frames}
short_frames=1000
slack_kb=256  # allocator noise allowed above the short run's peak

cmake --preset default >/dev/null
cmake --build build --target zindrel texture
cmake --preset asan >/dev/null
cmake --build build-asan --target zindrel texture

work=$(mktemp -d "${TMPDIR:-/tmp}/zindrel-soak.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp build/QM_VOLK.bmp "$work/"

# Runs the demo for $2 frames with the binary $1 in the scratch folder; prints the peak resident set in kB,
# logs the current one five times a second into $work/rss.log and the program's output into $work/run.log, and
# fails as the program does.
run_measured() {
  local binary=$1 count=$2
  (cd "$work" && exec "$binary" --headless --frames "$count" --screenshot soak.png) >"$work/run.log" 2>&1 &
  local pid=$! peak=0 rc=0
  : >"$work/rss.log"
  while kill -0 "$pid" 2>/dev/null; do
    local rss hwm
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$rss" ] && echo "$(date +%s) $rss" >>"$work/rss.log"
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    sleep 0.2
  done
  wait "$pid" || rc=$?
  echo "$peak"
  return $rc
}

echo "-- release build: $short_frames frames, then $frames frames"
start=$(date +%s)
short_peak=$(run_measured "$root/build/zindrel" "$short_frames")
long_start=$(date +%s)
long_peak=$(run_measured "$root/build/zindrel" "$frames")
long_end=$(date +%s)
first_rss=$(head -n 1 "$work/rss.log" | cut -d' ' -f2)
last_rss=$(tail -n 1 "$work/rss.log" | cut -d' ' -f2)
echo "peak RSS after $short_frames frames: ${short_peak} kB"
echo "peak RSS after $frames frames: ${long_peak} kB ($(( long_end - long_start )) s;" \
  "sampled RSS first ${first_rss:-?} kB, last ${last_rss:-?} kB)"
status=0
if [ "$long_peak" -gt $(( short_peak + slack_kb )) ]; then
  echo "soak: resident memory grew"
  status=1
fi

echo "-- ASan+UBSan build with LeakSanitizer: $leak_frames frames"
leak_start=$(date +%s)
if ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_measured "$root/build-asan/zindrel" "$leak_frames" >/dev/null; then
  echo "no leaks, no sanitizer reports ($(( $(date +%s) - leak_start )) s)"
else
  echo "soak: the sanitizer run failed"
  tail -n 40 "$work/run.log"
  status=1
fi

if [ -n "${SOAK_VALGRIND_FRAMES:-}" ] && command -v valgrind >/dev/null 2>&1; then
  echo "-- valgrind memcheck: $SOAK_VALGRIND_FRAMES frames"
  if (cd "$work" && valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect --error-exitcode=3 \
        "$root/build/zindrel" --headless --frames "$SOAK_VALGRIND_FRAMES" --screenshot soak.png); then
    echo "valgrind: clean"
  else
    echo "soak: valgrind found errors"
    status=1
  fi
fi
echo "soak: $([ $status -eq 0 ] && echo passed || echo FAILED) in $(( $(date +%s) - start )) s"
exit $status

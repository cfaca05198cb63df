#!/usr/bin/env bash
# Times the program in an X window against the same program headless: for each thread count, ROUNDS pairs
# of runs alternating headless and windowed (FRAMES frames each), then the median frame rate of each with
# its range and the ratio of the medians (the window's over the headless).
# Usage: bench/run_window.sh [build folder]; DISPLAY names the X server (an Xvfb), THREADS="1 15" the
# counts (default 1 and one per processor), ROUNDS (default 5), FRAMES (default 4000).
set -euo pipefail
build=${1:-build}
program="$build/zindrel"
if [ ! -x "$program" ]; then
  echo "run_window: $program is missing (build the program first)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "run_window: DISPLAY is not set (start an Xvfb and name it)" >&2
  exit 1
fi
counts=${THREADS:-"1 $(nproc)"}
rounds=${ROUNDS:-5}
frames=${FRAMES:-4000}
shot=$(mktemp -d)
trap 'rm -rf "$shot"' EXIT
rate() {  # the frames per second of one run's summary line
  "$program" "$@" --frames "$frames" --screenshot "$shot/last.png" 2>&1 |
    sed -n 's/.* frames, \([0-9.]*\) frames per second.*/\1/p'
}
stats() {  # median, lowest and highest of the numbers on standard input
  sort -g | awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                   printf "%.0f %.0f %.0f", m, v[1], v[NR]}'
}
echo "load: $(uptime)"
for n in $counts; do
  headless=() window=()
  for ((r = 0; r < rounds; ++r)); do
    headless+=("$(rate --headless --threads "$n")")
    window+=("$(rate --window --threads "$n")")
  done
  read -r hm hl hh <<<"$(printf '%s\n' "${headless[@]}" | stats)"
  read -r wm wl wh <<<"$(printf '%s\n' "${window[@]}" | stats)"
  awk -v n="$n" -v hm="$hm" -v hl="$hl" -v hh="$hh" -v wm="$wm" -v wl="$wl" -v wh="$wh" 'BEGIN {
    printf "threads %3d  headless %6d fps [%d-%d]  window %6d fps [%d-%d]  window / headless %.2f\n",
           n, hm, hl, hh, wm, wl, wh, wm / hm }'
done

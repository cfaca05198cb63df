#!/usr/bin/env bash
# Times Zindrel and Mesa's off-screen GL on the three scenes: one process per peer driver and thread count
# (the peer reads its thread count once per process), each running Zindrel's benchmarks and the peer's at
# that count and printing the ratio of the median frames; a summary of every pair at the end.
# Usage: bench/run_peer.sh [build folder] [extra benchmark flags...]
# THREADS="1 4" chooses the counts (default 1, 2, 4, 8 and one per processor this shell may use).
set -euo pipefail
build=${1:-build}
shift || true
peer="$build/bench/peer_bench"
if [ ! -x "$peer" ]; then
  echo "run_peer: $peer is missing (install libosmesa6-dev and rebuild)" >&2
  exit 1
fi
cores=$(nproc)
counts=${THREADS:-$(printf '%s\n' 1 2 4 8 "$cores" | sort -n -u | tr '\n' ' ')}
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
run() {
  local driver=$1 n=$2
  shift 2
  echo "== GALLIUM_DRIVER=$driver, $n threads"
  GALLIUM_DRIVER=$driver "$peer" --threads "$n" "$@" | tee >(grep -E '^  (demo|fill|mesh) ' | sed "s/^/$driver /" >>"$summary")
}
for n in $counts; do
  run llvmpipe "$n" "$@"
done
run softpipe 1 "$@"  # softpipe draws on one thread whatever the count
sleep 0.2            # the summary's writers finish
echo
echo "== every pair: Zindrel's median frame / the peer's (peer/Zindrel in brackets)"
cat "$summary"

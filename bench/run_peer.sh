#!/usr/bin/env bash
# Times Zindrel and Mesa's off-screen GL on the three scenes: one process per peer driver, each running
# Zindrel's benchmarks and the peer's in turn and printing the ratio of the median frames.
# Usage: bench/run_peer.sh [build folder] [extra benchmark flags...]
set -euo pipefail
build=${1:-build}
shift || true
peer="$build/bench/peer_bench"
if [ ! -x "$peer" ]; then
  echo "run_peer: $peer is missing (install libosmesa6-dev and rebuild)" >&2
  exit 1
fi
for driver in llvmpipe softpipe; do
  echo "== GALLIUM_DRIVER=$driver LP_NUM_THREADS=1"
  GALLIUM_DRIVER=$driver LP_NUM_THREADS=1 "$peer" "$@"
done

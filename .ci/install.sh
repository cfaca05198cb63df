#!/usr/bin/env bash
# The library as others take it: a build of the library alone (no tests, benchmarks, fuzz targets, X11 or
# demo) installed into a fresh temporary prefix, an outside program built against it through
# find_package(Zindrel) and through pkg-config, and the same program with Zindrel taken in by add_subdirectory.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zindrel-install-ci.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "== the library alone, installed into a fresh prefix, used from outside"
cmake -S . -B "$scratch/library" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_WERROR=ON -DZU_BUILD_DEMO=OFF \
      -DZU_BUILD_EXAMPLES=OFF -DZU_BUILD_BENCH=OFF -DZU_BUILD_FUZZ=OFF -DZU_WITH_X11=OFF >/dev/null
cmake --build "$scratch/library" -j "$(nproc)" >/dev/null
if [ -e "$scratch/library/zindrel" ] || [ -d "$scratch/library/tests" ]; then
  echo "install.sh: the library-only build made the demo or the tests" >&2
  exit 1
fi
examples/outside/check.sh "$scratch/library"

echo "== the outside program with Zindrel taken in by add_subdirectory"
cmake -S examples/outside -B "$scratch/subdirectory" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZINDREL_SOURCE_DIR="$PWD" >/dev/null
cmake --build "$scratch/subdirectory" -j "$(nproc)" >/dev/null
"$scratch/subdirectory/outside" "$scratch/subdirectory.png"
test -s "$scratch/subdirectory.png"
test ! -e "$scratch/subdirectory/zindrel/zindrel"  # the demo is not built for a parent project

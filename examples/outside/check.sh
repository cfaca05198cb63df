#!/usr/bin/env bash
# Installs a built Zindrel tree into a fresh temporary prefix, then builds this outside project against it
# twice, through find_package(Zindrel) and through `pkg-config zindrel`, and runs both programs: each draws
# off-screen, reads its statistics and writes a PNG. A shared build's programs must load the installed
# libzindrel.so (found by the loader through LD_LIBRARY_PATH for the pkg-config one).
#     examples/outside/check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zindrel-outside.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"

echo "-- install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
test -f "$prefix/include/zindrel/zindrel.h"
shared=$(find "$prefix" -name 'libzindrel.so' | head -n 1)

echo "-- find_package(Zindrel)"
cmake -S "$here" -B "$scratch/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$scratch/with-cmake" >/dev/null
"$scratch/with-cmake/outside" "$scratch/with-cmake.png"

echo "-- pkg-config zindrel"
pcfile=$(find "$prefix" -name zindrel.pc | head -n 1)
export PKG_CONFIG_PATH="$(dirname "$pcfile")"
flags=$(pkg-config --cflags --libs zindrel)
"${CXX:-c++}" -std=c++17 "$here/main.cpp" -o "$scratch/with-pkg-config" $flags
LD_LIBRARY_PATH="$(pkg-config --variable=libdir zindrel)" "$scratch/with-pkg-config" "$scratch/with-pkg-config.png"

if [ -n "$shared" ]; then
  echo "-- both programs load $(basename "$(readlink -f "$shared")")"
  for program in with-cmake/outside with-pkg-config; do
    LD_LIBRARY_PATH="$(dirname "$shared")" ldd "$scratch/$program" | grep -q "$(dirname "$shared")/libzindrel.so" ||
      { echo "$program does not load the installed libzindrel.so" >&2; exit 1; }
  done
fi

for image in with-cmake with-pkg-config; do
  test -s "$scratch/$image.png" || { echo "no image from $image" >&2; exit 1; }
done
cmp "$scratch/with-cmake.png" "$scratch/with-pkg-config.png"
echo "-- both programs drew the same picture"

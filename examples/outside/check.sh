#!/usr/bin/env bash
# Installs a built Zindrel tree into a fresh temporary prefix, then builds this outside project against it
# twice, through find_package(Zindrel) and through `pkg-config zindrel`, and runs both programs: each draws
# off-screen, reads its statistics and writes a PNG; then the first draws at four other sizes. A shared
# build's programs must load the installed libzindrel.so (found by the loader through LD_LIBRARY_PATH for
# the pkg-config one).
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

echo "-- other sizes"
for size in 1x1 7x3 1920x1080 8192x16; do
  "$scratch/with-cmake/outside" "$scratch/$size.png" "${size%x*}" "${size#*x}" >/dev/null
  # A PNG's header chunk holds the width and the height as big-endian words from byte 16.
  read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$scratch/$size.png")
  test "$(( w3 << 24 | w2 << 16 | w1 << 8 | w0 ))x$(( h3 << 24 | h2 << 16 | h1 << 8 | h0 ))" = "$size" ||
    { echo "$size.png is not $size" >&2; exit 1; }
done
echo "-- drew 1x1, 7x3, 1920x1080 and 8192x16"

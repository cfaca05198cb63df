#!/usr/bin/env bash
# The library as others take it: a build of the library alone (no tests, benchmarks, fuzz targets, X11 or
# demo), static and shared, installed into a fresh temporary prefix, an outside program and the README's
# program built against it through find_package(Zindrel) and through pkg-config, the names each library
# exports, and the outside program with Zindrel taken in by add_subdirectory.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zindrel-install-ci.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The README's program and its CMake lines, taken out of README.md and built as printed (the CMake lines have
# no cmake_minimum_required or project, as a user may write them), through find_package and pkg-config,
# against the library installed in $HOME/zindrel as the README installs it.
readme_snippets() {  # BUILD_DIR NAME
  local build=$1 home="$scratch/home-$2" folder="$scratch/readme-$2"
  mkdir -p "$home" "$folder"
  cmake --install "$build" --prefix "$home/zindrel" >/dev/null
  awk '/^```cpp$/ {on = 1; n++; next} /^```$/ {on = 0} on && n == 1' README.md >"$folder/triangle.cpp"
  awk '/^```cmake$/ {on = 1; n++; next} /^```$/ {on = 0} on && n == 1' README.md >"$folder/CMakeLists.txt"
  local with_cmake with_pkg_config
  with_cmake=$(sed -n 's/^    \(cmake -S \. -B out .*\)$/\1/p' README.md)
  with_pkg_config=$(sed -n '/^    export PKG_CONFIG_PATH=/,/^$/ s/^    //p' README.md)
  if [ ! -s "$folder/triangle.cpp" ] || [ ! -s "$folder/CMakeLists.txt" ] || [ -z "$with_cmake" ] ||
     [ -z "$with_pkg_config" ]; then
    echo "install.sh: README.md no longer has its C++ program, CMake lines and the two build commands" >&2
    exit 1
  fi
  (cd "$folder" && export HOME="$home" && eval "$with_cmake" >"$folder/cmake.log" 2>&1) ||
    { cat "$folder/cmake.log" >&2; echo "install.sh: the README's CMake build failed ($2)" >&2; exit 1; }
  mv "$folder/triangle.png" "$folder/with-cmake.png"
  (cd "$folder" && export HOME="$home" LD_LIBRARY_PATH="$home/zindrel/lib" && eval "$with_pkg_config") >/dev/null
  cmp "$folder/with-cmake.png" "$folder/triangle.png"
  echo "-- the README's program built as printed, through find_package and pkg-config ($2)"
}

library_alone() {  # NAME [CMAKE OPTIONS...]
  local name=$1
  shift
  echo "== the library alone, $name, installed into a fresh prefix, used from outside"
  cmake -S . -B "$scratch/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZU_WERROR=ON -DZU_BUILD_DEMO=OFF \
        -DZU_BUILD_EXAMPLES=OFF -DZU_BUILD_BENCH=OFF -DZU_BUILD_FUZZ=OFF -DZU_WITH_X11=OFF "$@" >/dev/null
  cmake --build "$scratch/$name" -j "$(nproc)" >/dev/null
  if [ -e "$scratch/$name/zindrel" ] || [ -d "$scratch/$name/tests" ]; then
    echo "install.sh: the library-only build made the demo or the tests" >&2
    exit 1
  fi
  examples/outside/check.sh "$scratch/$name"
  readme_snippets "$scratch/$name" "$name"
}

library_alone static
.ci/exported_names.py "$scratch/static/libzindrel_renderer.a" "$scratch/static/libzindrel_platform.a"
library_alone shared -DBUILD_SHARED_LIBS=ON
.ci/exported_names.py "$scratch/shared/libzindrel.so"

echo "== the outside program with Zindrel taken in by add_subdirectory"
cmake -S examples/outside -B "$scratch/subdirectory" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DZINDREL_SOURCE_DIR="$PWD" >/dev/null
cmake --build "$scratch/subdirectory" -j "$(nproc)" >/dev/null
"$scratch/subdirectory/outside" "$scratch/subdirectory.png"
test -s "$scratch/subdirectory.png"
test ! -e "$scratch/subdirectory/zindrel/zindrel"  # the demo is not built for a parent project

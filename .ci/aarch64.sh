#!/usr/bin/env bash
# CI stage: the aarch64 Linux cross build against Debian's arm64 libraries, its whole test suite run under
# qemu-aarch64. Installs what a fresh machine lacks: the arm64 architecture, the cross compiler, qemu and the
# arm64 libraries the build links (libXtst is loaded at run time by the tests that press keys).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q '^install ok installed$'; }

need=()
for pkg in g++-aarch64-linux-gnu qemu-user; do
  installed "$pkg" || need+=("$pkg")
done
for pkg in libpng-dev libgtest-dev libbenchmark-dev libx11-dev libxext-dev libxtst6; do
  installed "$pkg:arm64" || need+=("$pkg:arm64")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

echo "== the aarch64 cross build and every test under qemu-aarch64"
cmake --workflow --preset aarch64

echo "aarch64: finished in $(( $(date +%s) - started )) s"

#!/usr/bin/env bash
# CI stage: the whole suite in a Debug (-O0) build, where the compiler keeps every operation as written, and
# the release suite once more with every fast path replaced by the plain form it equals.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== the suite in a Debug build"
cmake --workflow --preset debug

echo "== the release suite with the plain paths forced"
ZU_PLAIN_PATHS=1 ctest --preset default

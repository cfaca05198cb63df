#!/usr/bin/env bash
# CI stage: every test under ThreadSanitizer, the golden frames on several thread counts among them.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== the tests under ThreadSanitizer"
cmake --workflow --preset tsan

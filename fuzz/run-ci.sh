#!/usr/bin/env bash
# Fuzz stage of CI: replays every stored corpus through its target under AddressSanitizer and
# UndefinedBehaviorSanitizer, then, when clang is there, fuzzes each target for a short fixed time.
# Exits non-zero on any finding. FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
targets=(bitmap draw raster)
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

echo "-- corpus replay (g++, ASan+UBSan, build-asan/)"
cmake --preset asan >/dev/null
cmake --build build-asan --target "${targets[@]/#/fuzz_}"
for t in "${targets[@]}"; do
  echo "fuzz_$t: $(build-asan/fuzz/fuzz_$t fuzz/corpus/$t)"
done

if ! command -v clang++ >/dev/null 2>&1; then
  echo "-- clang++ not found: no fuzzing runs"
  exit 0
fi

echo "-- libFuzzer build (clang, build-fuzz/)"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZU_FUZZ_ENGINE=libfuzzer -DZU_BUILD_TESTS=OFF -DZU_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}"

echo "-- fuzzing each target for ${seconds} s, in parallel"
work=$(mktemp -d "${TMPDIR:-/tmp}/zindrel-fuzz.XXXXXX")
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/findings"
  # New inputs go to a scratch folder; the stored corpus is read only.
  build-fuzz/fuzz/fuzz_$t "$work/$t/corpus" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=60 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/$t/findings/" \
    >"$work/$t/log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz_$t: $(grep -E '^stat::number_of_executed_units' "$work/$t/log" | sed 's/.*: *//') executions," \
      "$(ls "$work/$t/corpus" | wc -l) new inputs, $(grep -Eo 'cov: [0-9]+' "$work/$t/log" | tail -1)"
  else
    status=1
    echo "fuzz_$t: FINDING"
    tail -n 60 "$work/$t/log"
    ls -l "$work/$t/findings"
  fi
done
if [ $status -eq 0 ]; then
  rm -rf "$work"
else
  echo "findings kept in $work"
fi
exit $status

#!/usr/bin/env bash
# Builds and runs every test: the plain build (with benchmarks compiled), then the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for FUZZ_SECONDS (default 60), then the Debian package (tools/package-test.sh).  Any failure
# or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Tests that ran, for the closing summary: ctest's "out of N" of each suite run.
count_tests() { sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1; }

echo "== plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSURVEYLINE_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" | tee "$log"
passed=$(count_tests)

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSURVEYLINE_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" | tee "$log"
passed=$((passed + $(count_tests)))

fuzz_targets=0
if [ -f fuzz/run.sh ]; then
  echo "== fuzzing"
  bash fuzz/run.sh "${FUZZ_SECONDS:-60}" | tee "$log"
  fuzz_targets=$(grep -c '^PASS ' "$log" || true)
fi
bash tools/package-test.sh
echo "tests: $passed passed, 0 failed (plain and sanitizer builds); fuzz targets: $fuzz_targets clean"
echo "summary: $((passed + fuzz_targets)) passed, 0 failed"

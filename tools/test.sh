#!/usr/bin/env bash
# Builds and runs every test: the plain build (with benchmarks compiled), then the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for FUZZ_SECONDS (default 60).  Any failure or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

echo "== plain build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSURVEYLINE_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSURVEYLINE_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

if [ -f fuzz/run.sh ]; then
  echo "== fuzzing"
  bash fuzz/run.sh "${FUZZ_SECONDS:-60}"
fi

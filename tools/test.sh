#!/usr/bin/env bash
# Builds and runs every test: the format check, the plain build with GCC (benchmarks
# compiled, warnings as errors), clang-tidy over the production sources, then the whole suite
# again built by Clang (warnings as errors) under AddressSanitizer and UndefinedBehaviorSanitizer,
# then each fuzz target for FUZZ_SECONDS (default 60), then the Windows programs cross-built and
# tested under Wine (tools/windows-test.sh) with their installer and zip
# (tools/windows-installer-test.sh), then the Debian package built from the
# README's Release configuration with warnings as errors (tools/package-test.sh), then the QGIS
# plugin in a headless QGIS (tools/qgis-test.sh).  The plain suite runs twice: as CI has it,
# and with ../shared hidden as a fresh clone has it.  Any failure, warning, format slip,
# clang-tidy finding or sanitizer report fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Tests that ran, for the closing summary: ctest's "out of N" of each suite run.
count_tests() { sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1; }

echo "== format"
if [ -d .git ]; then sources=$(git ls-files '*.cpp' '*.h'); else sources=$(find src tests tools bench fuzz -name '*.cpp' -o -name '*.h'); fi
# shellcheck disable=SC2086  # one word a file
clang-format --dry-run -Werror $sources

echo "== plain build (GCC)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSURVEYLINE_BENCH=ON -DSURVEYLINE_WERROR=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" | tee "$log"
passed=$(count_tests)

echo "== the suite as a fresh clone runs it (../shared hidden)"
# A newcomer's clone has nothing beside it: every test that reads the optional corpus must
# skip, not fail.
SURVEYLINE_HIDE_SHARED=1 ctest --test-dir build --output-on-failure -j "$jobs" | tee "$log"
passed=$((passed + $(count_tests)))

echo "== clang-tidy"
# The production sources (src/, tools/) as the plain build compiles them, checked as
# .clang-tidy says.  Tests, benchmarks and fuzz targets are left out: they build with warnings
# as errors already, what the checks find there is fixture building (strings joined in loops,
# the environ declaration for starting the program), not faults, and they would more than
# double the step's time.  The counts of warnings left unshown (system headers) are dropped.
# The Windows counterparts (src/platform/windows) are not in the Linux build's compile
# commands: the Windows build checks them, with warnings as errors.
{ find src -name '*.cpp' -not -path '*/windows/*'; find tools -maxdepth 1 -name '*.cpp'; } | sort |
  xargs -P "$jobs" -n 1 clang-tidy -p build --quiet 2>&1 |
  { grep -v '^[0-9]* warnings\? generated\.$' || true; }

echo "== sanitizer build (Clang)"
CC=clang CXX=clang++ cmake -S . -B build-clang-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSURVEYLINE_SANITIZE=ON \
  -DSURVEYLINE_BENCH=ON -DSURVEYLINE_WERROR=ON >/dev/null
cmake --build build-clang-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-clang-asan --output-on-failure -j "$jobs" | tee "$log"
passed=$((passed + $(count_tests)))

fuzz_targets=0
if [ -f fuzz/run.sh ]; then
  echo "== fuzzing"
  bash fuzz/run.sh "${FUZZ_SECONDS:-60}" | tee "$log"
  fuzz_targets=$(grep -c '^PASS ' "$log" || true)
fi
bash tools/windows-test.sh
# The Windows installer and zip built from that build, installed and removed under Wine.
bash tools/windows-installer-test.sh build-win build/bin/surveyline
bash tools/package-test.sh

echo "== qgis plugin"
# The Processing provider in a headless QGIS, driving the program of the plain build; skips
# with one line when python3-qgis is missing.
bash tools/qgis-test.sh build/bin/surveyline 2>&1 | tee "$log"
qgis_passed=$(sed -n 's/^qgis plugin: \([0-9]*\) passed.*/\1/p' "$log")
qgis_passed=${qgis_passed:-0}
echo "tests: $passed passed, 0 failed (plain and sanitizer builds); fuzz targets: $fuzz_targets clean;" \
  "qgis plugin: $qgis_passed passed"
echo "summary: $((passed + fuzz_targets + qgis_passed)) passed, 0 failed"

#!/usr/bin/env bash
# Builds the program and records the bundled example line for user "a", then shows the
# layer it wrote (build/bin/a/kobrant.*): with the engine's own dump, and with GDAL's
# ogrinfo when it is installed.  Needs only the compiler, CMake and Ninja: without GoogleTest
# and Google Benchmark the configuration skips the tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target surveyline surveyline-dump
set +e
build/bin/surveyline a 4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481
status=$?
set -e
echo "surveyline exit status: $status"
build/tools/surveyline-dump build/bin/a/kobrant
if command -v ogrinfo >/dev/null 2>&1; then
  ogrinfo -ro -al -q build/bin/a/kobrant.shp
fi
exit "$status"

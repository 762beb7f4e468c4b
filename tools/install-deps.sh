#!/usr/bin/env bash
# Debian packages for building, testing, benchmarking, fuzzing and packaging.  The program
# itself needs only the C++ and C libraries at run time; everything else here serves tests,
# benchmarks or the package test (lintian, dpkg-dev, groff, man-db).
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  proj-bin libproj-dev proj-data gdal-bin shapelib libshp-dev \
  python3 python3-pyshp eatmydata \
  lintian dpkg-dev groff man-db \
  librsvg2-bin chromium fonts-noto-cjk python3-pil >/dev/null

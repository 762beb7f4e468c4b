#!/usr/bin/env bash
# Debian packages for building, testing, benchmarking, fuzzing and packaging.  The program
# itself needs only the C++ and C libraries at run time; everything else here serves tests,
# benchmarks or the package test (lintian, dpkg-dev, groff, man-db); strace injects faults
# into the built program's system calls; python3-qgis and qgis-providers serve the QGIS
# plugin's headless test (about 7 minutes to fetch and install on the development machine);
# librsvg2-bin, chromium, fonts-noto-cjk and python3-pil render and check the map pictures;
# gettext compiles and checks the message catalogues, and locales makes the Japanese locale
# their tests run under; g++-mingw-w64-x86-64-posix builds the Windows programs and wine
# (wine64) runs their tests; nsis, zip and unzip build and check the Windows installer and zip.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy \
  libgtest-dev libgmock-dev googletest libbenchmark-dev libfast-float-dev \
  proj-bin libproj-dev proj-data gdal-bin shapelib libshp-dev \
  python3 python3-pyshp strace \
  lintian dpkg-dev groff man-db gettext locales \
  librsvg2-bin chromium fonts-noto-cjk python3-pil \
  python3-qgis qgis-providers \
  nsis zip unzip \
  g++-mingw-w64-x86-64-posix wine wine64 >/dev/null

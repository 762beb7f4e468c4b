#!/usr/bin/env bash
# Tests the QGIS plugin in a real QGIS without a display: packs the plugin zip, unpacks it
# into a scratch folder and runs qgis/tests/test_surveyline_processing.py on the unpacked
# copy with Debian's /usr/bin/python3 (python3-qgis, qgis-providers; a python3 first on PATH
# lacks them) and the program given (default build/bin/surveyline).  Skips with one line when
# QGIS's Python or the program is missing.  Ends with "qgis plugin: N passed, N failed, N skipped".
#   bash tools/qgis-test.sh [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath -m "${1:-build/bin/surveyline}")
if ! /usr/bin/python3 -c 'import qgis.core' 2>/dev/null; then
  echo "qgis plugin: skipped: python3-qgis is not installed (bash tools/install-deps.sh installs it)"
  exit 0
fi
if [ ! -x "$program" ]; then
  echo "qgis plugin: skipped: no surveyline program at $program"
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
zip=$(bash tools/qgis-plugin-zip.sh "$scratch")
/usr/bin/python3 -m zipfile -e "$zip" "$scratch/plugins"
SURVEYLINE_PROGRAM=$program SURVEYLINE_PLUGIN_DIR=$scratch/plugins SURVEYLINE_PLUGIN_ZIP=$zip \
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$scratch HOME=$scratch \
  /usr/bin/python3 qgis/tests/test_surveyline_processing.py

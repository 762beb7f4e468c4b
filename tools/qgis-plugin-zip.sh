#!/usr/bin/env bash
# Packs the QGIS plugin qgis/surveyline_processing as a plugin zip, as the QGIS plugin
# repository takes it: one top folder named after the plugin holding metadata.txt, the icon,
# the Python modules and the licence (the repository's LICENSE); no caches, no program binary
# (the plugin calls the installed surveyline).  Prints the zip's path.
#   bash tools/qgis-plugin-zip.sh [OUT_DIR]   (default build/qgis)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/qgis}
mkdir -p "$out"
version=$(sed -n 's/^version=//p' qgis/surveyline_processing/metadata.txt)
zip="$out/surveyline_processing-$version.zip"
python3 - "$zip" <<'PY'
import os, sys, zipfile

zip_path = sys.argv[1]
plugin = "qgis/surveyline_processing"
wanted = (".py", ".txt", ".svg", ".png")
with zipfile.ZipFile(zip_path + ".tmp", "w", zipfile.ZIP_DEFLATED) as archive:
    for folder, folders, files in os.walk(plugin):
        folders[:] = sorted(f for f in folders if f != "__pycache__")
        for name in sorted(files):
            if name.endswith(wanted):
                path = os.path.join(folder, name)
                archive.write(path, os.path.relpath(path, "qgis"))
    archive.write("LICENSE", "surveyline_processing/LICENSE")
os.replace(zip_path + ".tmp", zip_path)
PY
echo "$zip"

#!/usr/bin/env bash
# Builds the Windows installer (NSIS, 64-bit) and a zip of the same layout from the Windows
# cross build:
#   bin\surveyline.exe, bin\surveyline-dump.exe
#   share\surveyline\NewData\kobrant.*      the template, where an installed program looks
#   doc\README.md, copyright.txt, changelog.txt, surveyline.txt, surveyline-dump.txt
# The text documents get CR LF; the manual pages are rendered as plain text.
#
# usage: tools/windows-package.sh [BUILD_DIR]   (default build-win; see the README)
# Writes BUILD_DIR/package/surveyline-VERSION-RELEASE-win64-setup.exe and ...-win64.zip, and
# prints their paths.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
for tool in makensis zip groff x86_64-w64-mingw32-strip; do
  command -v "$tool" >/dev/null || { echo "windows-package: $tool is missing (tools/install-deps.sh installs it)" >&2; exit 1; }
done

version=$(sed -n 's/^project(surveyline VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
release=$(sed -n 's/^set(surveyline_deb_release \([0-9]*\))$/\1/p' CMakeLists.txt)
[ -n "$version" ] && [ -n "$release" ] || { echo "windows-package: no version in CMakeLists.txt" >&2; exit 1; }
name=surveyline-$version-$release-win64

find_built() {  # the built file $1, wherever the build tree keeps it
  local found
  found=$(find "$build" -path "$build/package" -prune -o -name "$1" -type f -print | head -n 1)
  [ -n "$found" ] || { echo "windows-package: $1 not found in $build (build it first: see the README)" >&2; exit 1; }
  echo "$found"
}

out=$build/package
stage=$out/$name
rm -rf "$stage" "$out/$name.zip" "$out/$name-setup.exe"
mkdir -p "$stage/bin" "$stage/share/surveyline/NewData" "$stage/doc"
for exe in surveyline.exe surveyline-dump.exe; do
  x86_64-w64-mingw32-strip -o "$stage/bin/$exe" "$(find_built "$exe")"
done
template=$(dirname "$(find_built kobrant.shp)")
cp "$template"/kobrant.* "$stage/share/surveyline/NewData/"

# The message catalogues where an installed program looks for them (bin/../share/locale).
catalogues=$(dirname "$(find_built surveyline.exe)")/locale
if [ -d "$catalogues" ]; then
  mkdir -p "$stage/share/locale"
  cp -r "$catalogues/." "$stage/share/locale/"
fi

crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf README.md "$stage/doc/README.md"
crlf packaging/copyright "$stage/doc/copyright.txt"
crlf "$build/doc/changelog" "$stage/doc/changelog.txt" 2>/dev/null || crlf packaging/changelog "$stage/doc/changelog.txt"
for page in surveyline surveyline-dump; do
  src=$build/man/$page.1
  [ -f "$src" ] || src=man/$page.1
  # Plain text without overstrike: -c no colour/SGR, -b -o -u no bold, overstrike or underline.
  groff -man -Tutf8 -P-cbou "$src" | sed 's/\r*$/\r/' >"$stage/doc/$page.txt"
done

# The uninstaller deletes what was installed by name, deepest first: the template, the
# documents, the catalogues and their folders.
windows_path() { printf '%s' "$1" | tr '/' '\\'; }
{
  for f in "$stage"/share/surveyline/NewData/*; do printf 'Delete "$INSTDIR\\share\\surveyline\\NewData\\%s"\n' "${f##*/}"; done
  for f in "$stage"/doc/*; do printf 'Delete "$INSTDIR\\doc\\%s"\n' "${f##*/}"; done
  if [ -d "$stage/share/locale" ]; then
    (cd "$stage" && find share/locale -type f | LC_ALL=C sort) |
      while read -r f; do printf 'Delete "$INSTDIR\\%s"\n' "$(windows_path "$f")"; done
    (cd "$stage" && find share/locale -type d | LC_ALL=C sort -r) |
      while read -r d; do printf 'RMDir "$INSTDIR\\%s"\n' "$(windows_path "$d")"; done
  fi
} >"$out/uninstall-files.nsh"
{
  if [ -d "$stage/share/locale" ]; then
    printf 'SetOutPath "$INSTDIR\\share"\nFile /r "${STAGE}\\share\\locale"\n'
  fi
} >"$out/install-files.nsh"

# Same bytes from the same commit: file times from the last commit.
epoch=$(git log -1 --format=%ct 2>/dev/null || echo 0)
find "$stage" -exec touch -h -d "@$epoch" {} +
(cd "$out" && find "$name" -print | LC_ALL=C sort | zip -qX -@ "$name.zip")

stage_win=$(realpath "$stage")
cp "$out/uninstall-files.nsh" "$out/install-files.nsh" "$stage_win/"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DRELEASE="$release" -DSTAGE="$stage_win" \
  -DOUTFILE="$(realpath "$out")/$name-setup.exe" packaging/windows/surveyline.nsi >&2
rm "$stage_win/uninstall-files.nsh" "$stage_win/install-files.nsh"
echo "$out/$name-setup.exe"
echo "$out/$name.zip"

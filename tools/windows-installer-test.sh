#!/usr/bin/env bash
# The Windows installer and zip under Wine, as a user would have them: a silent install (/S),
# the installed program run on the example (its layer checked by pyshp on this side and, when a
# Linux build is given, compared with the Linux layer of the same line), the bin folder on the
# user's PATH, a silent uninstall that takes away what was installed and leaves the data
# folder; a PATH too long for the installer to edit safely stays whole; the zip's program runs
# where it is unpacked.
#
# usage: tools/windows-installer-test.sh [BUILD_WIN [LINUX_PROGRAM]]
#   BUILD_WIN       the Windows cross build (default build-win)
#   LINUX_PROGRAM   the Linux surveyline, for the byte comparison (default build/bin/surveyline)
# Skips with one line when wine is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-win}
linux_program=${2:-build/bin/surveyline}
if ! command -v wine >/dev/null; then
  echo "windows installer: skipped (wine is missing; tools/install-deps.sh installs it)"
  exit 0
fi

mapfile -t made < <(bash tools/windows-package.sh "$build")
setup=$(realpath "${made[0]}")
zip=$(realpath "${made[1]}")

scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() { wineserver -k 2>/dev/null || true; rm -rf "$scratch"; }
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
wineserver -w

fail() { echo "windows installer: FAIL: $*" >&2; exit 1; }
win() { wine "$@" 2>/dev/null | tr -d '\r'; }
user_path() { win reg query 'HKCU\Environment' /v Path | sed -n 's/^ *Path *REG_[A-Z_]* *//p'; }
set_user_path() { wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1; }
installed() { [ -f "$WINEPREFIX/drive_c/Program Files/surveyline/bin/surveyline.exe" ]; }
uninstall() {
  wine 'C:\Program Files\surveyline\uninstall.exe' /S >/dev/null 2>&1
  wineserver -w  # the uninstaller runs from a copy in the temporary folder and returns at once
}

local_appdata=$(win cmd /c 'echo %LOCALAPPDATA%')
data=$(winepath -u "$local_appdata" 2>/dev/null)/surveyline
program='C:\Program Files\surveyline\bin\surveyline.exe'
example=(4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481)

# 1. A PATH longer than the installer can hold in one string is left as it is.
long="C:\\keep;$(printf 'C:\\very\\long\\folder%04d;' $(seq 1 60))C:\\end"
set_user_path "$long"
wine "$setup" /S >/dev/null 2>&1
installed || fail "the installer did not install with a long PATH"
[ "$(user_path)" = "$long" ] || fail "a PATH of ${#long} characters was changed"
uninstall
installed && fail "the uninstaller left the program"
[ "$(user_path)" = "$long" ] || fail "the uninstaller changed a PATH it had not edited"
echo "windows installer: a ${#long}-character PATH is left whole"

# 2. Install with an ordinary PATH: the bin folder goes on it once.
set_user_path 'C:\tools;%SystemRoot%\system32'
wine "$setup" /S >/dev/null 2>&1
installed || fail "the installer did not install"
[ "$(user_path)" = 'C:\tools;%SystemRoot%\system32;C:\Program Files\surveyline\bin' ] ||
  fail "PATH after install: $(user_path)"
[ -f "$WINEPREFIX/drive_c/Program Files/surveyline/share/surveyline/NewData/kobrant.shp" ] ||
  fail "the template is not in share\\surveyline\\NewData"
win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\surveyline' /v DisplayVersion |
  grep -q "$(sed -n 's/^project(surveyline VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-" ||
  fail "no uninstall entry with the package version"

# 3. The installed program records the example line in the user's data folder.
win "$program" --version | grep -q . || fail "the installed program does not run"
# Read whole before it is searched: grep -q would stop reading, and under pipefail the
# writer's broken pipe would fail the check.
help_ja=$(LANG=ja_JP.UTF-8 win "$program" --help)
[[ $help_ja == *オプション* ]] || fail "the installed program does not find its Japanese catalogue in share\\locale"
win "$program" a "${example[@]}" >/dev/null || fail "the installed program failed on the example"
[ -f "$data/a/kobrant.shp" ] || fail "no layer in $data/a"
/usr/bin/python3 - "$data/a/kobrant" <<'PY' || fail "the layer written under Wine does not read back"
import sys, shapefile
r = shapefile.Reader(sys.argv[1], encoding="cp932")
assert r.shapeType == shapefile.POLYLINE and len(r) == 1, (r.shapeType, len(r))
rec = r.record(0).as_dict()
assert rec["S_KIJYUN"] == "4B241" and rec["E_KIJYUN"] == "4B242", rec
PY
if [ -x "$linux_program" ]; then
  linux_data=$scratch/linux
  "$linux_program" --data-dir "$linux_data" a "${example[@]}" >/dev/null
  cmp "$data/a/kobrant.shx" "$linux_data/a/kobrant.shx" || fail ".shx differs from the Linux layer"
  # The .dbf's header bytes 1-3 hold the date of the last update.
  cmp <(tail -c +5 "$data/a/kobrant.dbf") <(tail -c +5 "$linux_data/a/kobrant.dbf") ||
    fail ".dbf differs from the Linux layer beyond its date"
  echo "windows installer: the installed program's layer equals the Linux layer (.shx, .dbf)"
fi

# 4. The uninstaller takes away the program, its entry and its PATH entry; the data stay.
uninstall
[ -e "$WINEPREFIX/drive_c/Program Files/surveyline" ] && fail "the uninstaller left $(find "$WINEPREFIX/drive_c/Program Files/surveyline")"
[ "$(user_path)" = 'C:\tools;%SystemRoot%\system32' ] || fail "PATH after uninstall: $(user_path)"
win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\surveyline' >/dev/null &&
  fail "the uninstall entry is left"
[ -f "$data/a/kobrant.shp" ] && [ -f "$data/a/kobrant.dbf" ] || fail "the uninstaller touched the data folder"
echo "windows installer: installed, ran, uninstalled; the data folder stays"

# 5. The zip's program runs where it is unpacked, with the template beside it.
unzip -q "$zip" -d "$WINEPREFIX/drive_c/portable"
portable="C:\\portable\\$(basename "$zip" .zip)\\bin\\surveyline.exe"
win "$portable" b "${example[@]}" >/dev/null || fail "the zip's program failed on the example"
[ -f "$data/b/kobrant.shp" ] || fail "the zip's program wrote no layer in $data/b"
echo "windows installer: the zip's program runs unpacked"
echo "windows installer: passed"

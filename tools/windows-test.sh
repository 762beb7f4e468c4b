#!/usr/bin/env bash
# The Windows programs: cross-built with MinGW-w64 (warnings as errors) in build-win, the
# GoogleTest suite run under Wine, then end-to-end runs of surveyline.exe under Wine (a plain
# run, a batch, --append, a file held open by another program, a read-only layer file) whose
# layers Linux checks: the same bytes as the Linux program writes for the same lines (.shx
# and .dbf byte for byte but the table's date, .shp coordinates within 1e-12 degrees), read
# by GDAL's ogrinfo and pyshp.  The Linux program is build/bin/surveyline (built here when
# missing).  Wine runs in a scratch prefix, removed with its server at the end.  Prints each
# step's seconds; skips with one line when MinGW-w64 or Wine is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

for tool in x86_64-w64-mingw32-g++-posix wine wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows test: skipped, $tool is missing (tools/install-deps.sh installs it)"
    exit 0
  fi
done

scratch=$(mktemp -d)
export WINEPREFIX="$scratch/wine"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }
fail() {
  echo "windows test: FAILED: $*" >&2
  exit 1
}

echo "== windows: a fresh Wine prefix"
start=$(now)
# Made once, before anything runs in it: a program started while wineboot still sets the
# prefix up can fail.
wineboot -i >/dev/null 2>&1
wineserver -w
echo "windows: prefix $(seconds "$start") s"

echo "== windows: cross build (MinGW-w64)"
start=$(now)
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSURVEYLINE_WERROR=ON >/dev/null
# The template is made by the Windows make_template under Wine (tools/wine-run.sh, in the
# prefix above), and test discovery runs each test program there.
cmake --build build-win -j "$(nproc)"
echo "windows: build $(seconds "$start") s"
for exe in build-win/bin/surveyline.exe build-win/tools/surveyline-dump.exe; do
  # Static: nothing but the system's own DLLs.
  if x86_64-w64-mingw32-objdump -p "$exe" | grep 'DLL Name' | grep -viq -e kernel32 -e msvcrt -e advapi32 \
    -e shell32 -e user32 -e ws2_32; then
    fail "$exe needs a DLL beside it: $(x86_64-w64-mingw32-objdump -p "$exe" | grep 'DLL Name' | tr '\n' ' ')"
  fi
done

echo "== windows: the suite under Wine"
start=$(now)
# The tests' scratch folders: below Wine's drive Z:, in a path without "Temp".
mkdir -p "$scratch/tmp"
TMPDIR="$scratch/tmp" ctest --test-dir build-win --output-on-failure -j "$(nproc)"
echo "windows: suite $(seconds "$start") s"

echo "== windows: end-to-end under Wine, checked on Linux"
start=$(now)
if [ ! -x build/bin/surveyline ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSURVEYLINE_WERROR=ON >/dev/null
  cmake --build build -j "$(nproc)" --target surveyline
fi
linux="$root/build/bin/surveyline"
windows="$root/build-win/bin/surveyline.exe"
hold="$root/build-win/tests/hold_file.exe"
win_data="$scratch/win"
linux_data="$scratch/linux"
mkdir -p "$win_data" "$linux_data"
# Wine's drive Z: is the Linux root.
z() { printf 'Z:%s' "$1" | tr / '\\'; }
run_win() { wine "$windows" --data-dir "$(z "$win_data")" "$@"; }
run_linux() { "$linux" --data-dir "$linux_data" "$@"; }
line1=(4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481)
line2=(4B242 -66645.173 -37534.481 4B243 -66650.2 -37480.1)

# The same layer on both: .shx byte for byte, .dbf byte for byte but the date (bytes 1-3),
# .shp coordinates within 1e-12 degrees (bit-identical in practice, as cmp then says).
same_layer() {
  local user=$1 w="$win_data/$1/kobrant" l="$linux_data/$1/kobrant"
  cmp "$w.shx" "$l.shx" || fail "$user: .shx differs"
  cmp <(dd if="$w.dbf" bs=1 count=1 status=none; tail -c +5 "$w.dbf") \
    <(dd if="$l.dbf" bs=1 count=1 status=none; tail -c +5 "$l.dbf") || fail "$user: .dbf differs"
  for ext in prj cpg; do cmp "$w.$ext" "$l.$ext" || fail "$user: .$ext differs"; done
  /usr/bin/python3 - "$w.shp" "$l.shp" <<'EOF' || fail "$user: .shp coordinates differ"
import sys, shapefile
a, b = (shapefile.Reader(p) for p in sys.argv[1:3])
assert len(a) == len(b), (len(a), len(b))
for sa, sb in zip(a.shapes(), b.shapes()):
    for pa, pb in zip(sa.points, sb.points):
        assert all(abs(x - y) <= 1e-12 for x, y in zip(pa, pb)), (pa, pb)
EOF
  if ! cmp -s "$w.shp" "$l.shp"; then echo "windows: $user: .shp coordinates within 1e-12, not bit-identical"; fi
  if command -v ogrinfo >/dev/null; then
    ogrinfo -ro -al -q "$w.shp" >/dev/null || fail "$user: ogrinfo cannot read the layer Wine wrote"
  fi
}

# 1. A plain run (a Japanese user name: the wide command line and UTF-16 paths).
run_win 測量 "${line1[@]}" || fail "plain run"
run_linux 測量 "${line1[@]}"
same_layer 測量
# 2. A batch of two users, read from a file named by a Windows path.
printf 'a,%s,%s,%s,%s,%s,%s\nb,%s,%s,%s,%s,%s,%s\na,%s,%s,%s,%s,%s,%s\n' "${line1[@]}" "${line1[@]}" \
  "${line2[@]}" >"$scratch/legs.csv"
run_win --input "$(z "$scratch/legs.csv")" || fail "batch"
run_linux --input "$scratch/legs.csv"
same_layer a
same_layer b
# 3. --append.
run_win --append a "${line2[@]}" || fail "append"
run_linux --append a "${line2[@]}"
same_layer a

# 4. A layer file held open by another program: refused after the retries with a message
#    naming the file, the layer left whole; the next run stores the line.
cp -r "$win_data/a" "$scratch/a-before"
wine "$hold" "$(z "$win_data/a/kobrant.dbf")" 8 "$(z "$scratch/held")" &
holder=$!
for _ in $(seq 100); do [ -e "$scratch/held" ] && break; sleep 0.1; done
[ -e "$scratch/held" ] || fail "the holder did not start"
status=0
run_win --append a "${line1[@]}" 2>"$scratch/held.err" || status=$?
[ "$status" -ne 0 ] || fail "a held layer was replaced"
grep -q 'kobrant\.dbf' "$scratch/held.err" && grep -q 'another program has the file open' "$scratch/held.err" ||
  fail "the held-file message: $(cat "$scratch/held.err")"
for ext in shp shx dbf; do cmp "$win_data/a/kobrant.$ext" "$scratch/a-before/kobrant.$ext" ||
  fail "the held layer's .$ext changed"; done
wait "$holder"
run_win --append a "${line1[@]}" || fail "the run after the holder let go"
run_linux --append a "${line1[@]}"
same_layer a

# 5. A read-only layer file: refused on both platforms alike, the layer untouched.
chmod a-w "$win_data/b/kobrant.shp" "$linux_data/b/kobrant.shp"
cp -r "$win_data/b" "$scratch/b-before"
win_status=0 linux_status=0
run_win --append b "${line2[@]}" 2>"$scratch/ro-win.err" || win_status=$?
run_linux --append b "${line2[@]}" 2>"$scratch/ro-linux.err" || linux_status=$?
[ "$win_status" -ne 0 ] && [ "$win_status" -eq "$linux_status" ] ||
  fail "read-only: exit $win_status under Wine, $linux_status on Linux: $(cat "$scratch/ro-win.err")"
for ext in shp shx dbf; do cmp "$win_data/b/kobrant.$ext" "$scratch/b-before/kobrant.$ext" ||
  fail "the read-only layer's .$ext changed"; done
chmod u+w "$win_data/b/kobrant.shp" "$linux_data/b/kobrant.shp"
echo "windows: end-to-end $(seconds "$start") s"
echo "windows test: passed"

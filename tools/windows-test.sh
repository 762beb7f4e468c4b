#!/usr/bin/env bash
# The Windows programs: cross-built with MinGW-w64 (warnings as errors) in build-win, the
# GoogleTest suite run under Wine, then end-to-end runs of surveyline.exe under Wine (a plain
# run, a batch, --append, a file held open by another program, a read-only layer file, a
# junction below the data folder, a full disk, kills at several points of a run) whose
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
mounted=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null || true; fi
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
# A test that fails under Wine is run once more, alone, and the step fails only if it fails
# again: Wine itself fails a start now and then under load (a test "failed" in 0.03 s, before
# its program ran), and every one of these tests also runs natively, twice, in the Linux
# builds above.  Each rerun is printed with its first output, so a test that fails only
# sometimes is seen.  (A server kept for the whole script, wineserver -p, is no cure: the
# services it keeps alive hold the build's output pipes open and the build never ends.)
if ! TMPDIR="$scratch/tmp" ctest --test-dir build-win --output-on-failure -j "$(nproc)"; then
  echo "windows: rerunning the failed tests once, one at a time"
  TMPDIR="$scratch/tmp" ctest --test-dir build-win --rerun-failed --output-on-failure ||
    fail "a test failed twice under Wine"
  echo "windows: the failed tests passed on their rerun (their first output is above)"
fi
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
junction="$root/build-win/tests/make_junction.exe"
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
same_layer() { same_layer_in "$1" "$win_data" "$linux_data"; }
same_layer_in() {
  local user=$1 w="$2/$1/kobrant" l="$3/$1/kobrant"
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

# The records of a user's layer in a data folder, read by pyshp: the .shp and the .dbf must
# hold the same number (a whole layer).
records() {
  /usr/bin/python3 - "$1/$2/kobrant.shp" <<'EOF'
import sys, shapefile
r = shapefile.Reader(sys.argv[1])
shapes, rows = len(r.shapes()), len(r.records())
assert shapes == rows, (shapes, rows)
print(shapes)
EOF
}

# 6. A junction below the data folder (a user's folder that leads elsewhere): refused, nothing
#    written through it.  Wine 8 makes no reparse points (FSCTL_SET_REPARSE_POINT answers
#    ERROR_NOT_SUPPORTED, CreateSymbolicLinkW makes nothing, `mklink /J` fails) and shows a
#    Linux symbolic link as the folder it leads to: there the case is skipped with a line.
mkdir -p "$scratch/elsewhere"
junction_status=0
wine "$junction" "$(z "$win_data/j")" "$(z "$scratch/elsewhere")" 2>/dev/null || junction_status=$?
case $junction_status in
0)
  status=0
  run_win j "${line1[@]}" 2>"$scratch/junction.err" || status=$?
  [ "$status" -ne 0 ] || fail "a junction below the data folder was written through"
  [ -z "$(ls -A "$scratch/elsewhere")" ] || fail "files written through a junction: $(ls -A "$scratch/elsewhere")"
  echo "windows: a junction below the data folder refused: $(head -n 1 "$scratch/junction.err")"
  ;;
77) echo "windows: reparse point: skipped, $(wine --version) makes no junction (FSCTL_SET_REPARSE_POINT unsupported)" ;;
*) fail "make_junction failed ($junction_status)" ;;
esac

# 7. A full disk (a small tmpfs; mounting needs root): with 0 to 60 KiB free, the run stores
#    its line or nothing and the layer stays whole; with room again the next run stores its
#    line, and the layer equals Linux's for the same lines.
disk="$scratch/disk"
mkdir -p "$disk"
if mount -t tmpfs -o size=1m tmpfs "$disk" 2>/dev/null; then
  mounted="$disk"
  stored_full=0
  for free_kib in 0 4 8 12 16 24 32 48 60; do
    rm -rf "${disk:?}"/* "$scratch/linux-full"
    mkdir -p "$disk/data" "$scratch/linux-full"
    cp -r "$win_data/a" "$disk/data/"
    cp -r "$linux_data/a" "$scratch/linux-full/"
    before=$(records "$disk/data" a)
    dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null || true
    truncate -s "-${free_kib}K" "$disk/filler"
    status=0
    wine "$windows" --data-dir "$(z "$disk/data")" --append a "${line2[@]}" 2>"$scratch/full.err" || status=$?
    after=$(records "$disk/data" a) || fail "disk full, $free_kib KiB free: the layer is not whole"
    if [ "$status" -eq 0 ]; then
      [ "$after" -eq $((before + 1)) ] || fail "disk full, $free_kib KiB free: exit 0 but $after records (was $before)"
      stored_full=$((stored_full + 1))
    else
      [ "$after" -eq "$before" ] || fail "disk full, $free_kib KiB free: refused but $after records (was $before)"
    fi
    rm -f "$disk/filler"
    wine "$windows" --data-dir "$(z "$disk/data")" --append a "${line1[@]}" || fail "disk full, $free_kib KiB free: the next run"
    if [ "$after" -gt "$before" ]; then "$linux" --data-dir "$scratch/linux-full" --append a "${line2[@]}"; fi
    "$linux" --data-dir "$scratch/linux-full" --append a "${line1[@]}"
    same_layer_in a "$disk/data" "$scratch/linux-full"
  done
  umount "$disk"
  mounted=""
  echo "windows: disk full: 9 amounts of free space, the line stored in $stored_full, refused whole in the rest"
else
  echo "windows: disk full: skipped, cannot mount a tmpfs here (needs root)"
fi

# 8. A kill (SIGKILL to the Wine process, as TerminateProcess would end it): at fixed times
#    and when the commit's working copies or backups first show; then the next run puts the
#    layer right and stores its line, and the layer equals Linux's for the lines stored.  A
#    batch of 2,000 legs makes the commit long enough to be hit.
awk 'BEGIN { for (i = 0; i < 2000; i++) printf "k,K%d,%.3f,%.3f,K%d,%.3f,%.3f\n", i, -66636 + i * 0.5, -37586 + i * 0.3, i + 1, -66636 + (i + 1) * 0.5, -37586 + (i + 1) * 0.3 }' >"$scratch/many.csv"
run_win --input "$(z "$scratch/many.csv")" || fail "the batch before the kills"
run_linux --input "$scratch/many.csv"
shopt -s nullglob
kills_stored=0
for point in 0.2 0.4 'Temp/*' 'kobrant@*' 'kobrant@*+0.01'; do
  before=$(records "$win_data" k)
  # exec: the background job is the Wine process itself, not a shell around it.
  (exec wine "$windows" --data-dir "$(z "$win_data")" --append --input "$(z "$scratch/many.csv")" 2>/dev/null) &
  victim=$!
  case $point in
  [0-9]*) sleep "$point" ;;
  *)
    pattern=${point%+*}
    while kill -0 "$victim" 2>/dev/null; do
      # shellcheck disable=SC2206 # the pattern is meant to be expanded
      seen=("$win_data"/k/$pattern)
      [ "${#seen[@]}" -eq 0 ] || break
    done
    [ "$pattern" = "$point" ] || sleep "${point#*+}"
    ;;
  esac
  kill -9 "$victim" 2>/dev/null || true
  wait "$victim" 2>/dev/null || true
  run_win --append k "${line1[@]}" || fail "the run after a kill at $point"
  after=$(records "$win_data" k) || fail "killed at $point: the layer is not whole"
  if [ "$after" -eq $((before + 2001)) ]; then
    kills_stored=$((kills_stored + 1))
    run_linux --append --input "$scratch/many.csv"
  elif [ "$after" -ne $((before + 1)) ]; then
    fail "killed at $point: $after records (was $before)"
  fi
  run_linux --append k "${line1[@]}"
  same_layer k
done
shopt -u nullglob
echo "windows: kills at 5 points: the killed batch stored in $kills_stored, undone in the rest"
echo "windows: end-to-end $(seconds "$start") s"
echo "windows test: passed"

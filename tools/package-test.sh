#!/usr/bin/env bash
# Builds the Debian package and tries it as a new user would: lintian must report no error;
# unpacked into a scratch root (dpkg -x), the example line is recorded by an unprivileged user
# (nobody, when run as root) once with --data-dir and once with the default data folder
# (HOME pointed at a scratch folder), and both layers are read back with GDAL's ogrinfo; both
# manual pages must render without a warning, English and Japanese, and the program must speak
# Japanese under ja_JP.UTF-8.  Skips itself where there is no dpkg-deb.
#
# The package is built from the README's Release configuration with warnings as errors, so a
# warning there fails the test as it fails a newcomer's eye.
#
# usage: bash tools/package-test.sh        (BUILD_DIR overrides the build folder build-package)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "package-test: skipped: dpkg-deb not found (the package test needs a Debian system)"
  exit 0
fi
for tool in cpack lintian ogrinfo groff preconv man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package-test: $tool not found; run tools/install-deps.sh" >&2
    exit 1
  fi
done

fail() {
  echo "package-test: FAIL: $*" >&2
  exit 1
}

build=${BUILD_DIR:-build-package}
example=(a 4B241 -66636.019 -37586.362 4B242 -66645.173 -37534.481)

echo "== package"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSURVEYLINE_TESTS=OFF -DSURVEYLINE_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/surveyline_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/surveyline_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "cpack made no package in $build"
version=$(dpkg-deb -f "$deb" Version)
echo "$deb (version $version, depends: $(dpkg-deb -f "$deb" Depends))"

echo "== lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors on $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
root=$scratch/root
dpkg -x "$deb" "$root"
chmod -R go+rX "$root"

echo "== contents"
for file in usr/bin/surveyline usr/bin/surveyline-dump \
  usr/share/surveyline/NewData/kobrant.{shp,shx,dbf,prj,cpg} \
  usr/share/man/man1/surveyline.1.gz usr/share/man/man1/surveyline-dump.1.gz \
  usr/share/man/ja/man1/surveyline.1.gz usr/share/man/ja/man1/surveyline-dump.1.gz \
  usr/share/locale/ja/LC_MESSAGES/surveyline.mo \
  usr/share/doc/surveyline/copyright usr/share/doc/surveyline/changelog.Debian.gz; do
  [ -f "$root/$file" ] || fail "the package lacks $file"
done

echo "== manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  warnings=$(zcat "$page" | groff -ww -z -man 2>&1)
  [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $page: $warnings"
  if command -v mandoc >/dev/null 2>&1; then
    mandoc -T lint -W warning "$page" || fail "mandoc warns on $page"
  fi
  # groff's default device has no glyphs for Japanese: the English pages must hold none.
  if zcat "$page" | LC_ALL=C.UTF-8 grep -nP '[\x{3000}-\x{9FFF}\x{FF00}-\x{FFEF}]' >&2; then
    fail "$page holds Japanese characters, which groff's default device cannot show"
  fi
  echo "$(basename "$page"): no warnings"
done

# The Japanese locale for the checks below, made in a scratch folder as the tests make it.
locales=$scratch/locales
mkdir -p "$locales"
japanese=()
if localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" >/dev/null 2>&1 || [ -d "$locales/ja_JP.UTF-8" ]; then
  chmod -R go+rX "$locales"
  japanese=(LOCPATH="$locales" LANG=ja_JP.UTF-8)
else
  echo "package-test: the Japanese checks under ja_JP.UTF-8 skipped: localedef cannot make it (the locales package)"
fi

echo "== Japanese manual pages"
# Debian's man-db renders a Japanese page with preconv and groff -Tutf8 (as lintian does
# under C.UTF-8); ja.tmac, which each page loads, breaks its lines between characters.
for page in "$root"/usr/share/man/ja/man1/*.1.gz; do
  warnings=$(zcat "$page" | preconv -e UTF-8 | groff -ww -z -man -Tutf8 2>&1)
  [ -z "$warnings" ] || fail "groff -Tutf8 warns on $page: $warnings"
  environments=("LC_ALL=C.UTF-8")
  [ ${#japanese[@]} -eq 0 ] || environments+=("${japanese[*]}")
  for environment in "${environments[@]}"; do
    # shellcheck disable=SC2086 # one word per variable
    warnings=$(env $environment MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns on $page under $environment: $warnings"
  done
  echo "ja/$(basename "$page"): no warnings"
done
text=$(LC_ALL=C.UTF-8 MANPATH="$root/usr/share/man" MANWIDTH=80 man -L ja surveyline 2>&1)
grep -qF "測線をシェープファイルのレイヤに記録する" <<<"$text" || fail "man -L ja surveyline is not the Japanese page:"$'\n'"$text"
echo "man -L ja surveyline: Japanese"

# The unprivileged user owns only its scratch folders; the unpacked root stays root's.
work=$scratch/work
home=$work/home
data=$work/data # created by the run
mkdir -p "$home"
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody "$work"
  as_user=(runuser -u nobody --)
else
  as_user=()
fi
# A clean environment: only what the run is meant to depend on.
run() { "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" "$root/usr/bin/surveyline" "$@"; }

# $1: layer base path.  The example's line, read back by GDAL.
check_layer() {
  [ -f "$1.shp" ] || fail "no layer at $1.shp"
  local text
  text=$(ogrinfo -ro -al -q "$1.shp") || fail "ogrinfo cannot read $1.shp"
  for expected in "ID (Integer64) = 1" "S_KIJYUN (String) = 4B241" "E_KIJYUN (String) = 4B242" \
    "HENCYO (Real) = 52.682" "KYUMEN (Real) = 52.687" "USER (String) = a" "LINESTRING (136.75287"; do
    grep -qF "$expected" <<<"$text" || fail "$1.shp lacks '$expected':"$'\n'"$text"
  done
  [ "$(ogrinfo -ro -so -al "$1.shp" | sed -n 's/^Feature Count: //p')" = 1 ] || fail "$1.shp has not one feature"
  [ -f "$1.prj" ] && [ -f "$1.cpg" ] || fail "$1.prj or $1.cpg missing"
}

echo "== version"
[ "$(run --version)" = "surveyline ${version%-*}" ] || fail "--version does not say surveyline ${version%-*}"

echo "== run with --data-dir (as ${as_user[2]:-$(id -un)})"
run --data-dir "$data" "${example[@]}" || fail "the run with --data-dir ended with status $?"
check_layer "$data/a/kobrant"
[ -f "$data/.locks/a.lock" ] || fail "no lock file $data/.locks/a.lock"
[ ! -e "$root/usr/bin/a" ] && [ -z "$(find "$root" -name '*.lock')" ] || fail "the run wrote beside the program"
echo "layer $data/a/kobrant.shp read back"

echo "== run with the default data folder"
run "${example[@]}" || fail "the run without --data-dir ended with status $?"
check_layer "$home/.local/share/surveyline/a/kobrant"
echo "layer $home/.local/share/surveyline/a/kobrant.shp read back"

echo "== surveyline-dump"
"$build/tools/surveyline-dump" "$data/a/kobrant" >"$scratch/build-dump.txt"
"$root/usr/bin/surveyline-dump" "$data/a/kobrant.shp" >"$scratch/surveyline-dump.txt"
cmp -s "$scratch/build-dump.txt" "$scratch/surveyline-dump.txt" || fail "the installed surveyline-dump differs from the built one"
[ "$("$root/usr/bin/surveyline-dump" --version)" = "surveyline-dump ${version%-*}" ] ||
  fail "surveyline-dump --version does not say surveyline-dump ${version%-*}"
echo "same output as the built surveyline-dump"

echo "== messages in Japanese"
if [ ${#japanese[@]} -gt 0 ]; then
  # The installed program finds its catalogue in usr/share/locale beside usr/bin.
  text=$("${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" "${japanese[@]}" "$root/usr/bin/surveyline" --help)
  grep -qF "使い方: surveyline" <<<"$text" || fail "--help under ja_JP.UTF-8 is not Japanese:"$'\n'"$text"
  text=$("${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" "${japanese[@]}" "$root/usr/bin/surveyline" a 1 2>&1 || true)
  grep -qF "引数は 7 個必要です" <<<"$text" || fail "a bad command line under ja_JP.UTF-8 is not told in Japanese:"$'\n'"$text"
  text=$(run --help)
  grep -qF "usage: surveyline" <<<"$text" || fail "--help without a locale is not English"
  echo "--help and a bad command line in Japanese under ja_JP.UTF-8, English otherwise"
fi

echo "package-test: passed"

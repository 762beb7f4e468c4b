#!/usr/bin/env bash
# The manual pages of a build render without a warning, in English and in Japanese, and
# man -L ja finds the Japanese ones.  The English pages hold no Japanese character: groff's
# default device has no glyph for one and warns.  The package test checks the same on the
# installed pages.
#
# usage: bash tools/check-manpages.sh BUILD_DIR    (the test suite runs this; exit 77 = skipped)
set -euo pipefail
build=${1:?usage: bash tools/check-manpages.sh BUILD_DIR}
for tool in man groff preconv; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-manpages: skipped: $tool not found (man-db, groff)"
    exit 77
  fi
done
fail() {
  echo "check-manpages: FAIL: $*" >&2
  exit 1
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/man/man1" "$scratch/man/ja/man1"
for page in "$build"/man/*.1; do
  cp "$page" "$scratch/man/man1/"
  if LC_ALL=C.UTF-8 grep -nP '[\x{3000}-\x{9FFF}\x{FF00}-\x{FFEF}]' "$page" >&2; then
    fail "$page holds Japanese characters, which groff's default device cannot show"
  fi
done
cp "$build"/man/ja/*.1 "$scratch/man/ja/man1/"
for page in "$scratch"/man/man1/*.1 "$scratch"/man/ja/man1/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns on $page: $warnings"
done
text=$(LC_ALL=C.UTF-8 MANPATH="$scratch/man" MANWIDTH=80 man -L ja surveyline 2>&1)
grep -qF "測線をシェープファイルのレイヤに記録する" <<<"$text" || fail "man -L ja surveyline is not Japanese:"$'\n'"$text"
text=$(LC_ALL=C.UTF-8 MANPATH="$scratch/man" MANWIDTH=80 man -L ja surveyline-dump 2>&1)
grep -qF "名前" <<<"$text" || fail "man -L ja surveyline-dump is not Japanese:"$'\n'"$text"
echo "check-manpages: $(ls "$scratch"/man/man1/*.1 "$scratch"/man/ja/man1/*.1 | wc -l) pages render without warnings; man -L ja shows the Japanese ones"

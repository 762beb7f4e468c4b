#!/usr/bin/env bash
# The message catalogues in po/: the template surveyline.pot is what xgettext finds in the
# sources (texts marked with Tr or N_), and every LANG.po translates every text of it.
#
# usage: bash tools/translations.sh check    (the test suite runs this; exit 77 = skipped)
#        bash tools/translations.sh update   (after adding or changing a message: regenerates
#                                             the template and merges it into each LANG.po)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in xgettext msgmerge msgcmp msgfmt msgattrib; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "translations: skipped: $tool not found (the gettext package)"
    exit 77
  fi
done

# Texts marked in the code, written as the committed template is.
extract() {
  find src tools -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
    xgettext --files-from=- --from-code=UTF-8 --language=C++ --keyword --keyword=Tr --keyword=N_ \
      --flag=Tr:1:no-c-format --flag=N_:1:no-c-format --no-location --sort-output \
      --package-name=surveyline --msgid-bugs-address=devel@surveyline.invalid -o "$1"
}

fail() {
  echo "translations: FAIL: $*" >&2
  exit 1
}

case "${1:-check}" in
update)
  extract po/surveyline.pot
  for po in po/*.po; do
    msgmerge --quiet --update --backup=none --no-location --sort-output "$po" po/surveyline.pot
  done
  echo "translations: po/surveyline.pot regenerated; translate what msgfmt --statistics counts as untranslated or fuzzy"
  ;;
check)
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  extract "$scratch/code.pot"
  # The same texts both ways: none added to the code without the template, none left over.
  msgcmp --use-untranslated po/surveyline.pot "$scratch/code.pot" 2>"$scratch/err" ||
    fail "po/surveyline.pot lacks texts of the code (run tools/translations.sh update): $(cat "$scratch/err")"
  msgcmp --use-untranslated "$scratch/code.pot" po/surveyline.pot 2>"$scratch/err" ||
    fail "po/surveyline.pot holds texts the code no longer has (run tools/translations.sh update): $(cat "$scratch/err")"
  for po in po/*.po; do
    msgcmp "$po" po/surveyline.pot 2>"$scratch/err" || fail "$po does not translate every text: $(cat "$scratch/err")"
    [ -z "$(msgattrib --only-fuzzy "$po")" ] || fail "$po has fuzzy translations"
    [ -z "$(msgattrib --untranslated "$po")" ] || fail "$po has untranslated texts"
    msgfmt --check -o /dev/null "$po" || fail "msgfmt refuses $po"
    # Each translation carries the placeholders {1}..{9} of its English text, no more, no fewer.
    msgattrib --no-wrap --no-obsolete "$po" | /usr/bin/python3 -c '
import re, sys
entries, cur, key = [], {}, None
for line in sys.stdin.read().split("\n"):
    m = re.match(r"^(msgid|msgstr) \"(.*)\"$", line)
    if m:
        key = m.group(1)
        if key == "msgid" and cur: entries.append(cur); cur = {}
        cur[key] = m.group(2); continue
    m = re.match(r"^\"(.*)\"$", line)
    if m and key: cur[key] += m.group(1)
if cur: entries.append(cur)
bad = [e["msgid"] for e in entries if e.get("msgid") and
       set(re.findall(r"\{[1-9]\}", e["msgid"])) != set(re.findall(r"\{[1-9]\}", e.get("msgstr", "")))]
for b in bad: print("placeholders differ: " + b, file=sys.stderr)
sys.exit(1 if bad else 0)
' || fail "$po: a translation does not keep its placeholders"
    echo "translations: $po: $(msgfmt --statistics -o /dev/null "$po" 2>&1)"
  done
  ;;
*)
  echo "usage: bash tools/translations.sh check|update" >&2
  exit 2
  ;;
esac

#!/bin/bash
# The catalogue of the converter's texts, kept with gettext's own tools.
#   po/catalogue.sh update   extracts the texts marked in the files of po/POTFILES (xgettext) and
#                            merges them into every po/LANG.po (msgmerge): new texts arrive
#                            untranslated, changed ones fuzzy, for a translator to settle
#   po/catalogue.sh check    fails when a text of the code has no translation in a po/LANG.po, or a
#                            fuzzy one, or when msgfmt --check finds a fault (a translation whose
#                            conversions differ from its English text, a bad header)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

xgettext --language=C++ --from-code=UTF-8 --add-comments=TRANSLATORS: --add-location=file --sort-by-file \
    --keyword=Translate --keyword=TranslatePlural:1,2 --keyword=TranslateLater \
    --keyword=TranslatePluralLater:1,2 \
    --package-name=Zumbrel --copyright-holder="Zumbrel developers" \
    --files-from=po/POTFILES --output="$work/zumbrel.pot"

case "${1:-}" in
update)
    for po in po/*.po; do
        msgmerge --quiet --update --backup=none --add-location=file "$po" "$work/zumbrel.pot"
        echo "$po: $(msgfmt --check --statistics -o /dev/null "$po" 2>&1)"
    done
    ;;
check)
    status=0
    for po in po/*.po; do
        msgfmt --check -o /dev/null "$po" || status=1
        msgmerge --quiet --add-location=file --output-file="$work/merged.po" "$po" "$work/zumbrel.pot"
        untranslated=$(msgattrib --untranslated --no-obsolete "$work/merged.po" | grep -c '^msgid ' || true)
        fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$work/merged.po" | grep -c '^msgid ' || true)
        # The header is an entry of its own in either list when there is anything else.
        [ "$untranslated" -gt 0 ] && untranslated=$((untranslated - 1))
        [ "$fuzzy" -gt 0 ] && fuzzy=$((fuzzy - 1))
        if [ "$untranslated" -ne 0 ] || [ "$fuzzy" -ne 0 ]; then
            echo "FAIL: $po: $untranslated texts of the code untranslated, $fuzzy fuzzy (po/catalogue.sh update," \
                "then translate them):" >&2
            msgattrib --untranslated --no-obsolete "$work/merged.po" | grep -A3 '^#\.\|^#:' | grep -v '^msgid ""$' >&2 || true
            msgattrib --only-fuzzy --no-obsolete "$work/merged.po" | grep -A3 '^#, fuzzy' >&2 || true
            status=1
        else
            echo "$po: $(msgfmt --statistics -o /dev/null "$po" 2>&1)"
        fi
    done
    exit $status
    ;;
*)
    echo "usage: po/catalogue.sh update|check" >&2
    exit 2
    ;;
esac

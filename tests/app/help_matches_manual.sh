#!/bin/bash
# The headless converter's --help and its manual page must name the same options, the same exit
# statuses and the same kinds of warning, so that neither is left behind when the other changes.
# Usage: help_matches_manual.sh ZUMBREL_CONVERT MANUAL_PAGE [LOCALE]
# LOCALE (default C) is the session --help runs in; the page is the one in that language.
set -euo pipefail
program=$1
page=$2
locale=${3:-C}
# The headings of the two sections and the label of the statuses in --help, in the page's language.
case $locale in
ja*)
    options_heading=オプション
    status_heading=終了ステータス
    status_label=終了ステータス:
    diagnostics_heading=診断
    ;;
*)
    options_heading=OPTIONS
    status_heading='EXIT STATUS'
    status_label='Exit status:'
    diagnostics_heading=DIAGNOSTICS
    ;;
esac

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The option names in text: every word that starts with one or two dashes and a letter.
option_names() {
    grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u
}

# The roff source of one section of the page, with dashes and font changes made plain.
section() {
    awk -v name="$1" '/^\.SH /{on = ($0 == ".SH " name); next} on' "$page" |
        sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g'
}

help=$(LANGUAGE='' LC_ALL=$locale "$program" --help)

# The option lines of --help are indented by two spaces; their descriptions mention no options.
from_help=$(grep -E '^  -' <<<"$help" | sed -E 's/   .*//' | option_names)
from_page=$(section "$options_heading" | grep -A1 -E '^\.TP' | grep -vE '^(\.TP|--)$' | option_names)
[ -n "$from_help" ] || fail "no options found in --help"
[ "$from_help" = "$from_page" ] ||
    fail "--help and the manual page name different options:"$'\n'"$(diff <(echo "$from_help") <(echo "$from_page"))"

statuses_help=$(grep -E "^$status_label" <<<"$help" | grep -oE '\b[0-9]+ ' | tr -d ' ' | sort -u)
statuses_page=$(section "$status_heading" | grep -A1 -E '^\.TP' | grep -oE '^\.B [0-9]+$' | cut -c4- | sort -u)
[ -n "$statuses_help" ] || fail "no exit statuses found in --help"
[ "$statuses_help" = "$statuses_page" ] ||
    fail "--help and the manual page list different exit statuses: '$statuses_help' and '$statuses_page'"
# The kinds of warning: in --help a line each, "  NAME: what it means"; in the page a tagged
# paragraph each in its diagnostics.
kinds_help=$(grep -E '^  [^ -][^:]*: ' <<<"$help" | sed -E 's/^  ([^:]*): .*/\1/' | sort)
kinds_page=$(section "$diagnostics_heading" | grep -A1 -E '^\.TP' | grep -E '^\.B ' | cut -c4- | sort)
[ -n "$kinds_help" ] || fail "no kinds of warning found in --help"
[ "$kinds_help" = "$kinds_page" ] ||
    fail "--help and the manual page name different kinds of warning:"$'\n'"$(diff <(echo "$kinds_help") <(echo "$kinds_page"))"
echo "--help and $(basename "$page") agree on the options" $from_help "and the exit statuses" $statuses_help \
    "and the $(wc -l <<<"$kinds_help") kinds of warning"

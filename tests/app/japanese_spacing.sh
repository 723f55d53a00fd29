#!/bin/bash
# The Japanese manual pages and the help page as a reader sees them: no ASCII space that a line
# break of the source or a font change leaves between two Japanese characters, or beside 、 and 。
# or inside Japanese brackets. A manual page is rendered as man shows it, 80 columns wide; the help
# page as a browser or a CHM viewer lays it out, where a line break inside a paragraph is a space.
# A manual page's lines are also read as a screen shows them: no number parted from its counter
# (1 at a line's end, 行目 at the next one's start), and no line of a paragraph broken off far short
# of the margin because what follows had nowhere to break (a list of paths, say), which leaves a
# word cut in two, as in これに当たりま / す。
# Usage: japanese_spacing.sh FILE...   (*.1: a manual page; *.html: the help page)
set -euo pipefail
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

# The text of one file as a reader gets it, one line of the screen (or one block of the page) a line.
rendered() {
    case $1 in
    *.1) MANWIDTH=80 MAN_KEEP_FORMATTING='' man -l "$1" 2>/dev/null | col -b ;;
    *.html)
        # Blocks become lines; inside a block, a line break of the source is a space, as it is shown.
        perl -0777 -CSD -pe '
            s{<(?:/?(?:p|li|ul|ol|h[1-6]|table|tr|td|th|title|head|body|html|div)\b[^>]*|br\s*/?|!DOCTYPE[^>]*)>}{\n\n}gi;
            s{<[^>]*>}{}g;
            s{&lt;}{<}g; s{&gt;}{>}g; s{&amp;}{&}g;
            s{([^\n])\n(?=[^\n])}{$1 }g;' "$1"
        ;;
    *) echo "unknown kind of file: $1" >&2; return 1 ;;
    esac
}

# Japanese characters: kana, kanji, the full-width forms and the Japanese punctuation.
japanese='[\p{Han}\p{Hiragana}\p{Katakana}ー々\x{3000}-\x{303F}\x{FF01}-\x{FF60}]'
stray="(?<=$japanese) +(?=$japanese)| +(?=[、。）」』])|(?<=[、。（「『]) +"

status=0
for file in "$@"; do
    failed=0
    text=$(rendered "$file")
    [ -n "$text" ] || { echo "FAIL: $file: nothing rendered" >&2; status=1; continue; }
    # Leading indentation is layout, not a stray space.
    found=$(sed -E 's/^ +//; s/ +$//' <<<"$text" | perl -CSD -ne "print \"\$.: \$_\" if /$stray/" || true)
    if [ -n "$found" ]; then
        echo "FAIL: $(basename "$file"): stray spaces in:" >&2
        echo "$found" >&2
        failed=1
    fi
    case $file in
    *.1)
        # A number alone at a line's end, with Japanese (its counter) at the start of the next.
        parted=$(expand <<<"$text" | perl -CSD -ne '
            s/\s+$//;
            print "$.: $prev / $_\n" if defined $prev && $prev =~ /(?:^|[ \p{Han}\p{Hiragana}\p{Katakana}、。])[0-9][0-9,.]*$/
                && /^\s*'"$japanese"'/;
            $prev = $_;')
        # A line that is not its paragraph's last (the next has the same indentation), broken between
        # two Japanese characters (where roff may break anywhere) more than 24 columns short of the
        # 80, longer than any word of the pages: what followed had nowhere to break. Japanese
        # characters take two columns.
        short=$(expand <<<"$text" | perl -CSD -ne '
            s/\s+$//;
            my ($indent) = /^( *)/;
            my $width = length($_) + (() = /'"$japanese"'/g);
            print "$.: $prev / $_\n" if defined $prev && length($indent) == $prevIndent && $prevWidth < 80 - 24
                && $prev =~ /[\p{Han}\p{Hiragana}\p{Katakana}ー]$/ && /^\s*'"$japanese"'/;
            ($prev, $prevIndent, $prevWidth) = ($_, length($indent), $width);')
        if [ -n "$parted" ]; then
            echo "FAIL: $(basename "$file"): a number parted from its counter at:" >&2
            echo "$parted" >&2
            failed=1
        fi
        if [ -n "$short" ]; then
            echo "FAIL: $(basename "$file"): a line broken off short of the margin:" >&2
            echo "$short" >&2
            failed=1
        fi
        ;;
    esac
    if [ "$failed" != 0 ]; then
        status=1
    else
        echo "$(basename "$file"): no stray space in $(wc -l <<<"$text") lines"
    fi
done
exit $status

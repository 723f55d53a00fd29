#!/usr/bin/env bash
# Prepares a Wine prefix for Zumbrel's Windows programs and tests; nothing else makes or sets one up.
#   cmake/wine-prefix.sh [--fresh] PREFIX [COMMAND [ARGUMENT...]]
# The prefix is made on first use and then kept for every later run: CTest's Windows tests and the
# scripts share the one in the build directory. --fresh removes it first, with all that Wine keeps
# beside it, for a test that must see what it leaves behind against a clean system.
#
# Either way it gets the look of a Japanese desktop: top-level windows unmanaged, so that Wine
# activates them itself and no test waits for a window manager; IPAPGothic (fonts-ipafont-gothic, same
# metrics) standing in for the window's font under both of its names; the designed 96 pixels per inch
# (which a window test changes for a moment, and a crashed run could leave changed); and Wine's own
# fonts.
#
# Started by root, the prefix is made for the ordinary user that wine-run.sh runs Wine as, and a
# prefix made for root before is made again.
#
# With a COMMAND, runs it in one Wine session on the prefix, which ends with it: on a display (a virtual
# one when there is none) and with ZUMBREL_WINE_PREFIX=PREFIX in its environment, so that a script
# that re-runs itself here can tell that it has arrived.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
arguments=("$@")
fresh=false
if [ "${1:-}" = --fresh ]; then
    fresh=true
    shift
fi
if [ $# -lt 1 ]; then
    echo "usage: wine-prefix.sh [--fresh] PREFIX [COMMAND [ARGUMENT...]]" >&2
    exit 2
fi
prefix=$1
shift

# One display for the whole session: Wine's desktop process stays with the display that the first
# Wine program of a session met, so windows and consoles need that same display until the end.
if [ $# -gt 0 ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$here/wine-prefix.sh" "${arguments[@]}"
fi

run=("$here/wine-run.sh" "$prefix")
if $fresh; then
    "${run[@]}" --stop
    # (A run that stopped half-way may have left folders of the prefix read-only.)
    [ ! -d "$prefix" ] || chmod -R u+w "$prefix"
    rm -rf "$prefix" "$prefix.home" "$prefix.log" "$prefix.lock"
fi
if [ $# -gt 0 ]; then
    trap '"${run[@]}" --stop' EXIT
fi

# Making a prefix takes seconds to minutes; the first program run through wine-run.sh also starts the
# session's Wine server and services, detached from any output a caller waits on, so that the
# caller's first program does not wait for them.
# Started by root, Wine runs as another user (see wine-run.sh): a prefix that root made for itself
# before is made again for that user.
wine_user=$(id -un)
[ "$wine_user" != root ] || wine_user=zumbrel-wine
make_prefix() {
    if [ -f "$prefix/.ready" ] && [ "$(stat -c %U "$prefix/drive_c" 2>/dev/null)" != "$wine_user" ]; then
        "${run[@]}" --stop
        chmod -R u+w "$prefix"
        rm -rf "$prefix" "$prefix.home"
    fi
    [ ! -f "$prefix/.ready" ] || return 0
    mkdir -p "$prefix"
    "${run[@]}" --owner "$prefix"
    if [ "$(id -u)" -eq 0 ] &&
        ! setpriv --reuid="$wine_user" --regid="$(id -g "$wine_user")" --clear-groups test -w "$prefix"; then
        echo "wine-prefix.sh: Wine runs as $wine_user, who cannot reach $prefix: put the checkout where other" \
            "users may read it (not in root's home), or run the tests as an ordinary user" >&2
        exit 1
    fi
    if ! ZUMBREL_WINE_TIMEOUT=300 "${run[@]}" wineboot -i </dev/null >"$prefix.log" 2>&1 ||
        ! ZUMBREL_WINE_TIMEOUT=120 "${run[@]}" cmd /c exit </dev/null >>"$prefix.log" 2>&1; then
        echo "wine-prefix.sh: could not make the Wine prefix $prefix (see $prefix.log)" >&2
        exit 1
    fi
    touch "$prefix/.ready"
}

# Set each time, so that a prefix made by an earlier version of this script gets the present look.
set_japanese_look() {
    local file=$prefix.home/japanese-look.reg
    mkdir -p "$prefix.home"
    # regedit reads a version 5 file as UTF-16 with CR LF line ends, whatever the locale.
    {
        printf '\xff\xfe'
        sed 's/$/\r/' <<'REG' | iconv -f UTF-8 -t UTF-16LE
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="Y"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"ＭＳ Ｐゴシック"="IPAPGothic"
"MS PGothic"="IPAPGothic"
"ＭＳ ゴシック"="IPAGothic"
"MS Gothic"="IPAGothic"
"MS UI Gothic"="IPAPGothic"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:00000060
REG
    } >"$file"
    "${run[@]}" regedit /S "Z:${file//\//\\}"
    # Wine's own fonts (Debian's fonts-wine: Marlett for the title bar's buttons, Tahoma and the
    # rest), where this Wine does not find them in its data directory.
    if [ -d /usr/share/wine/fonts ]; then
        "${run[@]}" cmd /c 'if not exist C:\windows\Fonts\marlett.ttf copy /y Z:\usr\share\wine\fonts\*.* C:\windows\Fonts >nul'
    fi
}

start=$SECONDS
mkdir -p "$(dirname "$prefix")"
# Several runs may prepare the same prefix at once: one makes it, the others wait for it. Wine's
# server and services, started here, outlive this script: they must not hold the lock.
(
    flock 9
    make_prefix 9>&-
    set_japanese_look 9>&-
) 9>"$prefix.lock"
echo "Wine prefix $prefix ready in $((SECONDS - start)) s"

[ $# -gt 0 ] || exit 0
export ZUMBREL_WINE_PREFIX=$prefix
status=0
"$@" || status=$?
exit $status

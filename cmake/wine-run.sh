#!/usr/bin/env bash
# Runs one Windows program under Wine and passes on its output and exit status:
#   cmake/wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#   cmake/wine-run.sh PREFIX --stop      ends the prefix's Wine server and services
#   cmake/wine-run.sh PREFIX --owner FILE...   gives files to the user Wine runs as (see below)
# CTest runs every Windows test through it. All of them share the Wine prefix PREFIX (kept inside the
# build directory, never ~/.wine), which wine-prefix.sh prepares before the first of them; making one
# takes about 15 s, so a prefix per test would be far too slow.
#
# The first Wine process of a session starts Wine's background services, and they inherit its
# standard output and error: a caller that waits for those to close would wait until the services
# end, minutes later. So the program's output goes to files, which are copied out once it has ended,
# and the server is kept up for a minute between programs, so the services are started once.
#
# Started by root, Wine runs as the ordinary user zumbrel-wine (made when missing), who owns the
# prefix: Wine run by root writes into read-only files and folders, so the program would never take
# the branches a user on Windows takes (a statement that cannot go beside an installation for all
# users, a file it may not replace). The files a caller hands such a program must then be that
# user's to read or write: `wine-run.sh PREFIX --owner FILE...` gives them to the prefix's owner.
set -uo pipefail
if [ $# -lt 2 ]; then
    echo "usage: wine-run.sh PREFIX PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
prefix=$1
shift
output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT

export WINEPREFIX=$prefix
export WINEDEBUG=-all
# Debian ships neither Wine's .NET nor its HTML engine; without this, Wine would offer to fetch them.
# No menu entries or file associations are made for the programs of the prefix either.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine links the prefix's user folders to the home directory's: it gets one of its own beside the
# prefix, so nothing of the person who runs the tests is touched.
export HOME=$prefix.home XDG_CONFIG_HOME=$prefix.home/.config XDG_DATA_HOME=$prefix.home/.local/share \
    XDG_CACHE_HOME=$prefix.home/.cache
# Debian's Wine finds its server through TMPDIR: every call must give the same one, or each would
# start a server and services of its own.
export TMPDIR=$prefix.home/tmp

as_user=()
if [ "$(id -u)" -eq 0 ]; then
    user=zumbrel-wine
    if ! id "$user" >/dev/null 2>&1; then
        # (Another run may be making it at the same moment.)
        useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null ||
            id "$user" >/dev/null 2>&1 || {
            echo "wine-run.sh: cannot make the user $user that Wine runs as" >&2
            exit 2
        }
    fi
    as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
    mkdir -p "$prefix" "$TMPDIR"
    chown "$user": "$prefix" "$prefix.home" "$TMPDIR"
    # The display's cookie (xvfb-run keeps it where only root can read it).
    if [ -n "${XAUTHORITY:-}" ] && [ -r "$XAUTHORITY" ]; then
        cookie=$(mktemp -p "$prefix.home")
        cp "$XAUTHORITY" "$cookie"
        chown "$user": "$cookie"
        mv -f "$cookie" "$prefix.home/Xauthority"
        export XAUTHORITY=$prefix.home/Xauthority
    fi
else
    mkdir -p "$TMPDIR"
fi

if [ "$1" = "--owner" ]; then
    shift
    [ $# -eq 0 ] || chown --reference="$prefix" -- "$@"
    exit
fi

if [ "$1" = "--stop" ]; then
    timeout -k 5 30 "${as_user[@]}" wineserver -k >/dev/null 2>&1 || true
    timeout -k 5 30 "${as_user[@]}" wineserver -w >/dev/null 2>&1 || true
    exit 0
fi
limit=${ZUMBREL_WINE_TIMEOUT:-900}

"${as_user[@]}" wineserver -p60 </dev/null >/dev/null 2>&1

timeout -k 10 "$limit" "${as_user[@]}" wine "$@" >"$output" 2>"$errors"
status=$?
cat "$output"
cat "$errors" >&2
if [ $status -eq 124 ]; then
    echo "wine-run.sh: $1 did not end within $limit s" >&2
fi
exit $status

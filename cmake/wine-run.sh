#!/usr/bin/env bash
# Runs one Windows program under Wine and passes on its output and exit status:
#   cmake/wine-run.sh PREFIX PROGRAM [ARGUMENT...]
#   cmake/wine-run.sh PREFIX --stop      ends the prefix's Wine server and services
# CTest runs every Windows test through it. All of them share the Wine prefix PREFIX (kept inside the
# build directory, never ~/.wine), which wine-prefix.sh prepares before the first of them; making one
# takes about 15 s, so a prefix per test would be far too slow.
#
# The first Wine process of a session starts Wine's background services, and they inherit its
# standard output and error: a caller that waits for those to close would wait until the services
# end, minutes later. So the program's output goes to files, which are copied out once it has ended,
# and the server is kept up for a minute between programs, so the services are started once.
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
mkdir -p "$TMPDIR"

if [ "$1" = "--stop" ]; then
    timeout -k 5 30 wineserver -k >/dev/null 2>&1 || true
    timeout -k 5 30 wineserver -w >/dev/null 2>&1 || true
    exit 0
fi
limit=${ZUMBREL_WINE_TIMEOUT:-900}

wineserver -p60 </dev/null >/dev/null 2>&1

timeout -k 10 "$limit" wine "$@" >"$output" 2>"$errors"
status=$?
cat "$output"
cat "$errors" >&2
if [ $status -eq 124 ]; then
    echo "wine-run.sh: $1 did not end within $limit s" >&2
fi
exit $status

#!/bin/bash
# Runs the real zumbrel under Xvfb with one bank file on its command line. With --shift-jis-name the
# file is first copied to a name in Shift-JIS, as an archive made on Windows unpacks it: no valid
# UTF-8, so only its bytes open it. A recording stand-in for
# xdg-open comes first on PATH, with an xdg-mime that answers as a desktop where a finance application
# claims the OFX type, and HOME and XDG_CONFIG_HOME point into a scratch directory, so the
# run touches neither the desktop nor the user's settings. Checks that the program ends by itself,
# that it wrote Zumbrel.ofx beside itself, and that it handed exactly that file to xdg-open.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/desktop-stand-ins.sh"

program=$1
csv=$2
program_dir=$(cd "$(dirname "$program")" && pwd)
output=$program_dir/Zumbrel.ofx
scratch=$(mktemp -d)
saved=$scratch/Zumbrel.ofx.saved

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The program always writes beside itself: keep a statement a developer made there, and leave none
# of ours behind.
restore_output() {
    rm -f "$output"
    if [ -e "$saved" ]; then mv "$saved" "$output"; fi
    rm -rf "$scratch"
}
trap restore_output EXIT
if [ -e "$output" ]; then mv "$output" "$saved"; fi

mkdir -p "$scratch/bin" "$scratch/home" "$scratch/config"
if [ "${3:-}" = --shift-jis-name ]; then
    renamed=$scratch/$(printf '\x82\xa0 \x96\xbe\x8d\xd7.csv')
    cp "$csv" "$renamed"
    csv=$renamed
fi
stand_in_desktop "$scratch/bin" "$scratch/opened"

env PATH="$scratch/bin:$PATH" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
    XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=xcb \
    timeout 60 xvfb-run -a "$program" "$csv"
status=$?
[ $status -ne 124 ] || fail "zumbrel did not end by itself"
[ $status -eq 0 ] || fail "zumbrel exited with status $status"
[ -s "$output" ] || fail "no statement at $output"
head -c 14 "$output" | grep -q '^OFXHEADER:100' || fail "$output is not an OFX statement"

# xdg-open is started detached and may still be on its way when the program has ended: wait for it,
# giving up only after 30 s, far beyond what a loaded machine takes.
for _ in $(seq 300); do
    [ -s "$scratch/opened" ] && break
    sleep 0.1
done
[ -s "$scratch/opened" ] || fail "xdg-open was not called"
opened=$(cat "$scratch/opened")
# Qt hands over a file URL, percent-encoded wherever the path holds a blank or a byte outside ASCII.
opened_path=$opened
case "$opened_path" in
file://*)
    opened_path=${opened_path#file://}
    opened_path=$(printf '%b' "${opened_path//%/\\x}")
    ;;
esac
[ "$opened_path" = "$output" ] || fail "xdg-open was called with '$opened' instead of $output"
echo "zumbrel converted $csv, opened $opened and ended by itself"

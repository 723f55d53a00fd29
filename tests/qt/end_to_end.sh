#!/bin/bash
# Runs the real zumbrel under Xvfb with one bank file on its command line. With --shift-jis-name the
# file is first copied to a name in Shift-JIS, as an archive made on Windows unpacks it: no valid
# UTF-8, so only its bytes open it. The desktop is the test's own: HOME and every XDG folder in a
# scratch directory, with a stand-in finance application that claims the OFX type and a stand-in
# text editor for plain text, so the run touches neither the desktop nor the user's settings.
# Checks, in each session type, that the program ends by itself, that it wrote Zumbrel.ofx beside
# itself, and that it handed exactly that file to the finance application before it ended.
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

mkdir -p "$scratch/bin" "$scratch/home" "$scratch/config" "$scratch/system-data" "$scratch/system-config"
if [ "${3:-}" = --shift-jis-name ]; then
    renamed=$scratch/$(printf '\x82\xa0 \x96\xbe\x8d\xd7.csv')
    cp "$csv" "$renamed"
    csv=$renamed
fi
stand_in_desktop "$scratch/data" "$scratch/bin"

# In every session type the statement goes to the application that claims its type, never to the
# text editor. The window's standard output is read to its end, which comes only when every program
# it started has ended: what the stand-in wrote was handed over before the window ended, with no
# wait of the test's own.
for session in X-Generic GNOME KDE XFCE; do
    rm -f "$output"
    opened=$(env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
        XDG_DATA_DIRS="$scratch/system-data" XDG_CONFIG_DIRS="$scratch/system-config" \
        XDG_CURRENT_DESKTOP="$session" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=xcb \
        timeout 60 xvfb-run -a "$program" "$csv")
    status=$?
    [ $status -ne 124 ] || fail "$session: zumbrel did not end by itself"
    [ $status -eq 0 ] || fail "$session: zumbrel exited with status $status"
    [ -s "$output" ] || fail "$session: no statement at $output"
    head -c 14 "$output" | grep -q '^OFXHEADER:100' || fail "$session: $output is not an OFX statement"
    [ "$opened" = "books $output" ] || fail "$session: the window handed over '$opened' instead of books $output"
done
echo "zumbrel converted $csv, handed $output to the finance application in every session type and ended by itself"

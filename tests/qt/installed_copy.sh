#!/bin/bash
# Installs the build into a scratch prefix, as a package lays it out, and runs the INSTALLED programs:
# the converter must find its Japanese catalogue from its own folder, and the window, even in a
# program folder its user may write (as root may write /usr/bin), must write its statement into the
# user's data folder of the program, ~/.local/share/Orvandel/Zumbrel, and hand exactly that file to
# the stand-in finance application that claims the OFX type.
# Usage: installed_copy.sh BUILD_DIR CSV.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/desktop-stand-ins.sh"
build=$1
csv=$2
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
prefix=$scratch/usr
home=$scratch/home

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "the build does not install"
}
[ ! -e "$prefix/bin/locale" ] || fail "the installed programs have a build tree's catalogue folder beside them"

usage=$(env -i LANG=ja_JP.UTF-8 PATH=/usr/bin:/bin "$prefix/bin/zumbrel-convert" --help) ||
    fail "the installed zumbrel-convert --help failed"
grep -q '^使い方: zumbrel-convert' <<<"$usage" ||
    fail "the installed zumbrel-convert does not speak Japanese in a Japanese session: $(head -n1 <<<"$usage")"

mkdir -p "$home" "$scratch/runtime" "$scratch/system-data" "$scratch/system-config"
cp "$csv" "$home/history.csv"
stand_in_desktop "$home/.local/share" "$home/bin"
chmod 700 "$scratch/runtime"
# The program folder stays writable to the user who runs it, as /usr/bin is to root: an installed
# copy still never writes beside itself.
status=0
opened=$(env -i HOME="$home" LANG=C.UTF-8 PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$scratch/runtime" \
    XDG_DATA_DIRS="$scratch/system-data" XDG_CONFIG_DIRS="$scratch/system-config" XDG_CURRENT_DESKTOP=KDE \
    QT_QPA_PLATFORM=xcb ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    timeout 60 xvfb-run -a "$prefix/bin/zumbrel" "$home/history.csv") || status=$?
[ $status -ne 124 ] || fail "the installed zumbrel did not end by itself"
[ $status -eq 0 ] || fail "the installed zumbrel exited with status $status"
statement=$home/.local/share/Orvandel/Zumbrel/Zumbrel.ofx
[ ! -e "$prefix/bin/Zumbrel.ofx" ] || fail "the installed window wrote beside itself"
head -c 14 "$statement" 2>/dev/null | grep -q '^OFXHEADER:100' ||
    fail "no statement at $statement; found: $(cd "$home" && find . -name '*.ofx')"
[ "$opened" = "books $statement" ] || fail "the installed window handed over '$opened' instead of books $statement"
echo "the installed converter speaks Japanese and the installed window wrote $statement"

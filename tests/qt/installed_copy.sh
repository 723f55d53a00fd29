#!/bin/bash
# Installs the build into a scratch prefix, as a package lays it out, and runs the INSTALLED programs:
# the converter must find its Japanese catalogue from its own folder, and the window, in a program
# folder its user cannot write (as /usr/bin), must write its statement into the user's data folder
# of the program, ~/.local/share/Orvandel/Zumbrel, and hand exactly that file to xdg-open (an xdg-mime
# stand-in says a finance application claims the OFX type).
# Usage: installed_copy.sh BUILD_DIR CSV. Root writes anywhere: run as root, the window runs as
# "nobody".
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../support/desktop-stand-ins.sh"
build=$1
csv=$2
# Run as root, the window's user must reach the scratch folder: it goes straight into /tmp then.
if [ "$(id -u)" -eq 0 ]; then scratch=$(mktemp -d -p /tmp); else scratch=$(mktemp -d); fi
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

mkdir -p "$home/bin" "$scratch/runtime"
cp "$csv" "$home/history.csv"
stand_in_desktop "$home/bin" "$home/opened"
chmod 700 "$scratch/runtime"
chmod 555 "$prefix/bin"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody: "$home" "$scratch/runtime"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
status=0
"${as_user[@]}" env -i HOME="$home" LANG=C.UTF-8 PATH="$home/bin:/usr/bin:/bin" XDG_RUNTIME_DIR="$scratch/runtime" \
    ${XDG_DATA_DIRS:+XDG_DATA_DIRS=$XDG_DATA_DIRS} ${XDG_CONFIG_DIRS:+XDG_CONFIG_DIRS=$XDG_CONFIG_DIRS} \
    QT_QPA_PLATFORM=xcb ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
    timeout 60 xvfb-run -a "$prefix/bin/zumbrel" "$home/history.csv" || status=$?
[ $status -ne 124 ] || fail "the installed zumbrel did not end by itself"
[ $status -eq 0 ] || fail "the installed zumbrel exited with status $status"
statement=$home/.local/share/Orvandel/Zumbrel/Zumbrel.ofx
[ ! -e "$prefix/bin/Zumbrel.ofx" ] || fail "the installed window wrote beside itself"
head -c 14 "$statement" 2>/dev/null | grep -q '^OFXHEADER:100' ||
    fail "no statement at $statement; found: $(cd "$home" && find . -name '*.ofx')"
for _ in $(seq 300); do
    [ -s "$home/opened" ] && break
    sleep 0.1
done
opened=$(cat "$home/opened" 2>/dev/null || true)
case "$opened" in
"$statement" | "file://$statement") ;;
*) fail "xdg-open got '$opened' instead of $statement" ;;
esac
echo "the installed converter speaks Japanese and the installed window wrote $statement"

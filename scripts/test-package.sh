#!/usr/bin/env bash
# Installs the Debian package for real and checks it as a user would meet it: apt-get installs it,
# an ordinary user with a fresh home runs the INSTALLED programs (the converter on the sample file,
# the window under Xvfb, in each kind of session, handing its statement to a stand-in finance
# application that claims the OFX type, never to a stand-in text editor, and run by root never
# writing it into /usr/bin), the desktop knows the OFX type only while the package is
# installed, the desktop entry, the AppStream metadata, the manual pages and the package itself are
# validated, and apt-get removes it again without leaving a file of it behind.
#
# Usage (as root): scripts/test-package.sh [PACKAGE.deb]
# Without a package it builds one with scripts/build-package.sh. Leaves the machine without the
# package, also when a check fails.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ "$(id -u)" -ne 0 ]; then
    echo "test-package.sh installs and removes a package: run it as root" >&2
    exit 2
fi
if dpkg-query -W -f='${db:Status-Status}' zumbrel 2>/dev/null | grep -q '^installed$'; then
    echo "zumbrel is installed on this machine already; remove it first (this test installs and removes it)" >&2
    exit 2
fi
package=${1:-$(bash "$src/scripts/build-package.sh")}

user=zumbrel-user
id "$user" >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin "$user"
scratch=$(mktemp -d)
chmod 755 "$scratch"
home=$scratch/home
installed=no

cleanup() {
    if [ "$installed" = yes ]; then
        DEBIAN_FRONTEND=noninteractive apt-get remove -y -q zumbrel >/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
step() {
    echo "== $*"
}

# apt's download user must be able to read the package.
cp "$package" "$scratch/"
deb=$scratch/$(basename "$package")
chmod 644 "$deb"

# The type a desktop gives a statement, as xdg-open will ask: in a GNOME session xdg-mime answers from
# the shared MIME database (through gio); elsewhere it may ask file(1), which knows no OFX.
statement_type() {
    runuser -u "$user" -- env -i HOME="$scratch" USER="$user" PATH=/usr/bin:/bin XDG_CURRENT_DESKTOP=GNOME \
        xdg-mime query filetype "$1"
}
probe=$scratch/probe.ofx
cp "$src/tests/data/statements/sample.ofx" "$probe"
chmod 644 "$probe"
[ "$(statement_type "$probe")" = text/plain ] ||
    fail "before the package is installed the desktop takes a statement for $(statement_type "$probe"), not text/plain"

step "installing $(basename "$deb")"
# Recommends are left out to keep the run short; they must exist all the same.
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --simulate "$deb" >/dev/null ||
    fail "the package's dependencies and recommendations cannot be installed"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >/dev/null
installed=yes
[ "$(command -v zumbrel)" = /usr/bin/zumbrel ] || fail "zumbrel is not on PATH as /usr/bin/zumbrel"
[ "$(command -v zumbrel-convert)" = /usr/bin/zumbrel-convert ] || fail "zumbrel-convert is not /usr/bin/zumbrel-convert"

step "the desktop knows the OFX type"
[ -f /usr/share/mime/packages/zumbrel.xml ] || fail "the package installs no definition of the OFX type"
[ "$(statement_type "$probe")" = application/x-ofx ] ||
    fail "with the package installed a statement is $(statement_type "$probe"), not application/x-ofx"

# A fresh home, a private runtime directory, a stand-in finance application that claims the OFX
# type, as KMyMoney's desktop entry does, and a stand-in text editor, the default for plain text,
# as Kate is on KDE Plasma. Each writes its name and the file it gets to its standard output, which
# it shares with the window that started it.
mkdir -p "$home/bin" "$home/.local/share/applications" "$scratch/runtime" "$scratch/tmp"
cp "$src/examples/sample.csv" "$home/history.csv"
for name in books editor; do
    printf '#!/bin/sh\nprintf "%%s %%s\\n" %s "$1"\n' "$name" >"$home/bin/stand-in-$name"
    chmod 755 "$home/bin/stand-in-$name"
done
cat >"$home/.local/share/applications/stand-in-books.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Stand-in books
Exec=$home/bin/stand-in-books %f
MimeType=application/x-ofx;
ENTRY
cat >"$home/.local/share/applications/stand-in-editor.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Stand-in editor
Exec=$home/bin/stand-in-editor %f
MimeType=text/plain;
ENTRY
mkdir -p "$home/.config"
printf '[Default Applications]\ntext/plain=stand-in-editor.desktop;\n' >"$home/.config/mimeapps.list"
update-desktop-database "$home/.local/share/applications"
chown -R "$user:" "$home" "$scratch/runtime" "$scratch/tmp"
chmod 700 "$scratch/runtime"
as_user() {
    runuser -u "$user" -- env -i HOME="$home" USER="$user" LANG=C.UTF-8 PATH="$home/bin:/usr/bin:/bin" \
        XDG_RUNTIME_DIR="$scratch/runtime" TMPDIR="$scratch/tmp" "$@"
}

step "zumbrel-convert on the sample file, as $user"
as_user zumbrel-convert --account 1234567 -o "$home/statement.ofx" "$home/history.csv" ||
    fail "zumbrel-convert failed"
dump=$(ofxdump "$home/statement.ofx" 2>/dev/null || true)
grep -q 'Account ID: .*1234567' <<<"$dump" ||
    fail "ofxdump does not read the account from the converter's statement"
usage=$(as_user zumbrel-convert --help) || fail "zumbrel-convert --help failed"
grep -q '^Usage: zumbrel-convert' <<<"$usage" || fail "zumbrel-convert --help shows no usage"

step "zumbrel-convert in a Japanese session, as $user"
[ -s /usr/share/locale/ja/LC_MESSAGES/zumbrel.mo ] || fail "the Japanese catalogue is not installed"
usage=$(as_user env LANG=ja_JP.UTF-8 zumbrel-convert --help) || fail "zumbrel-convert --help failed in Japanese"
grep -q '^使い方: zumbrel-convert' <<<"$usage" || fail "zumbrel-convert --help is not Japanese in a Japanese session"
refusal=$(as_user env LANG=ja_JP.UTF-8 zumbrel-convert "$home/missing.csv" 2>&1 >/dev/null) && fail "a missing file converted"
[ "$refusal" = "zumbrel-convert: $home/missing.csv: CSVファイルを開けません（そのようなファイルやディレクトリはありません）" ] ||
    fail "the installed converter does not give a missing file's reason in Japanese: $refusal"
# A terminal in EUC-JP reads the same line in its own encoding: the static converter finds the
# system's converters for it.
refusal=$(as_user env LANG=ja_JP.eucJP zumbrel-convert "$home/missing.csv" 2>&1 >/dev/null) && fail "a missing file converted"
refusal=$(iconv -f EUC-JP -t UTF-8 <<<"$refusal") || fail "the installed converter's line in an EUC-JP session is not EUC-JP"
[ "$refusal" = "zumbrel-convert: $home/missing.csv: CSVファイルを開けません（そのようなファイルやディレクトリはありません）" ] ||
    fail "the installed converter's line in an EUC-JP session reads differently: $refusal"

# The window's standard output is read to its end, which comes once every program it started has
# ended: what the stand-in wrote was handed over before the window ended.
statement=$home/.local/share/Orvandel/Zumbrel/Zumbrel.ofx
for session in X-Generic GNOME KDE XFCE; do
    step "the window with one CSV file, under Xvfb in a $session session, as $user"
    rm -f "$statement"
    status=0
    opened=$(as_user env XDG_CURRENT_DESKTOP=$session timeout 60 xvfb-run -a zumbrel "$home/history.csv") || status=$?
    [ $status -ne 124 ] || fail "zumbrel did not end by itself"
    [ $status -eq 0 ] || fail "zumbrel exited with status $status"
    [ ! -e /usr/bin/Zumbrel.ofx ] || fail "the installed window wrote beside itself, into /usr/bin"
    head -c 14 "$statement" 2>/dev/null | grep -q '^OFXHEADER:100' || fail "no statement at $statement"
    [ "$opened" = "books $statement" ] || fail "$session: the window handed over '$opened' instead of books $statement"
done

step "the window with one CSV file, as root"
root_home=$scratch/root-home
mkdir -p "$root_home/.local/share" "$scratch/root-runtime"
cp -r "$home/.local/share/applications" "$root_home/.local/share/"
chmod 700 "$scratch/root-runtime"
status=0
opened=$(env -i HOME="$root_home" LANG=C.UTF-8 PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$scratch/root-runtime" \
    timeout 60 xvfb-run -a zumbrel "$home/history.csv") || status=$?
[ $status -eq 0 ] || fail "zumbrel run by root exited with status $status"
[ "$opened" = "books $root_home/.local/share/Orvandel/Zumbrel/Zumbrel.ofx" ] ||
    fail "the window run by root handed over '$opened'"
[ ! -e /usr/bin/Zumbrel.ofx ] || fail "the installed window run by root wrote its statement into /usr/bin"
head -c 14 "$root_home/.local/share/Orvandel/Zumbrel/Zumbrel.ofx" 2>/dev/null | grep -q '^OFXHEADER:100' ||
    fail "no statement in root's data folder"

step "desktop entry, AppStream metadata, manual pages, help"
desktop-file-validate /usr/share/applications/zumbrel.desktop
appstreamcli validate --no-net /usr/share/metainfo/io.github.orvandel.zumbrel.metainfo.xml >/dev/null ||
    appstreamcli validate --no-net /usr/share/metainfo/io.github.orvandel.zumbrel.metainfo.xml
for page in zumbrel zumbrel-convert; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
    # The Japanese page, as a Japanese session finds and formats it.
    found=$(as_user env LANG=ja_JP.UTF-8 man -w "$page")
    [ "$found" = "/usr/share/man/ja/man1/$page.1.gz" ] || fail "man $page in a Japanese session finds $found"
    warnings=$(LC_ALL=ja_JP.UTF-8 MANWIDTH=80 man --warnings -l "$found" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $page in Japanese: $warnings"
done
for file in Zumbrel.chm index.html style.css; do
    [ -s "/usr/share/zumbrel/help/$file" ] || fail "the help file /usr/share/zumbrel/help/$file is missing"
done
grep -q '<html lang="ja">' /usr/share/zumbrel/help/index.html || fail "the installed help is not the Japanese page"

step "lintian"
chown "$user:" "$deb"
as_user lintian --fail-on error --info "$deb" || fail "lintian reports errors"

step "removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q zumbrel >/dev/null
installed=no
state=$(dpkg-query -W -f='${db:Status-Status}' zumbrel 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "after removal dpkg still has zumbrel as '$state'"
left=()
while read -r path; do
    path=${path#.}
    [ -e "$path" ] && [ ! -d "$path" ] && left+=("$path")
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
for dir in /usr/share/zumbrel /usr/share/doc/zumbrel; do
    [ -e "$dir" ] && left+=("$dir")
done
[ ${#left[@]} -eq 0 ] || fail "left behind after removal: ${left[*]}"
[ "$(statement_type "$probe")" = text/plain ] ||
    fail "after removal the desktop still takes a statement for $(statement_type "$probe")"
echo "the package installed, ran for $user, validated and went again without a trace"

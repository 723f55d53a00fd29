#!/bin/bash
# What an installation tells the desktop, asked of the installed files as the desktop asks them (GIO,
# which xdg-mime and xdg-open use in a GNOME session), in folders of the test's own:
# - installed straight into a prefix (cmake --install --prefix), its MIME database is rebuilt there:
#   a statement is application/x-ofx, a kind of text/plain, so a text editor stays offered for it
#   under "Open with"; its desktop entry is valid, opens the file it is given with the installed
#   program and its icon, and is offered for CSV files;
# - staged (DESTDIR), as a package is built, only the definition of the type is installed, and
#   nothing is written outside the staging folder: not the database of the machine that builds it
#   (here a stand-in at the prefix), which a package must leave to the system's own trigger.
# Usage: installed_desktop.sh BUILD_DIR STATEMENT
set -u
build=$1
statement=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for tool in gio update-mime-database update-desktop-database; do
    command -v $tool >/dev/null || {
        echo "SKIP: $tool is missing (Debian: libglib2.0-bin, shared-mime-info, desktop-file-utils)"
        exit 0
    }
done
# The shared MIME database's own types, which the suite's launcher gives every test.
base=${XDG_DATA_DIRS:?run through scratch-home.sh}

prefix=$scratch/usr
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "the build does not install into a prefix"
}

# A desktop with the installation's data and a text editor of the user's own, and nothing else.
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data/applications"
printf '[Desktop Entry]\nType=Application\nName=Editor\nExec=cat %%f\nMimeType=text/plain;\n' \
    >"$scratch/data/applications/editor.desktop"
update-desktop-database "$scratch/data/applications"
desktop() {
    local data_dirs=$1
    shift
    env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" \
        XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" XDG_DATA_DIRS="$data_dirs" \
        XDG_CURRENT_DESKTOP=GNOME "$@"
}
cp "$statement" "$scratch/Zumbrel.ofx"
type_of() {
    desktop "$1" gio info -a standard::content-type "$scratch/Zumbrel.ofx" | sed -n 's/^ *standard::content-type: //p'
}
# What "Open with" offers for a type: the applications GIO has registered for it.
offered_for() {
    desktop "$prefix/share:$base" gio mime "$1" | sed -n '/^Registered applications:/,/^[^\t]/s/^\t//p'
}

[ "$(type_of "$base")" = text/plain ] || fail "without the installation a statement is $(type_of "$base"), not text/plain"
[ -f "$prefix/share/mime/packages/zumbrel.xml" ] || fail "no definition of the OFX type installed"
[ -f "$prefix/share/mime/mime.cache" ] || fail "the MIME database of the prefix was not rebuilt"
[ "$(type_of "$prefix/share:$base")" = application/x-ofx ] ||
    fail "installed into a prefix, a statement is $(type_of "$prefix/share:$base"), not application/x-ofx"
grep -qx 'application/x-ofx text/plain' "$prefix/share/mime/subclasses" ||
    fail "the OFX type is not a kind of text/plain: $(grep ofx "$prefix/share/mime/subclasses")"
offered_for application/x-ofx | grep -qx editor.desktop ||
    fail "the text editor is not offered for a statement: $(offered_for application/x-ofx)"

entry=$prefix/share/applications/zumbrel.desktop
[ -f "$entry" ] || fail "no desktop entry installed"
if command -v desktop-file-validate >/dev/null; then
    report=$(desktop-file-validate "$entry" 2>&1) || fail "the desktop entry is not valid: $report"
fi
exec_line=$(sed -n 's/^Exec=//p' "$entry")
read -r program arguments <<<"$exec_line"
[ "$(desktop "$prefix/share:$base" sh -c 'command -v "$1"' sh "$program")" = "$prefix/bin/zumbrel" ] ||
    fail "the desktop entry starts '$program', not the installed zumbrel"
[ "$arguments" = %f ] || fail "the desktop entry does not hand the program the file it opens: Exec=$exec_line"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 16 24 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png" ] ||
        fail "the desktop entry's icon '$icon' is not installed at ${size}x$size"
done
offered_for text/csv | grep -qx zumbrel.desktop || fail "Zumbrel is not offered for CSV files: $(offered_for text/csv)"

# Staged for a package at the prefix where the machine's own database stands.
machine=$scratch/machine/usr
mkdir -p "$machine/share/mime/packages" "$machine/share/applications"
cp "$prefix/share/mime/packages/zumbrel.xml" "$machine/share/mime/packages/other.xml"
before=$(cd "$scratch/machine" && find . | sort)
stage=$scratch/stage
DESTDIR=$stage cmake --install "$build" --prefix "$machine" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "the build does not install staged"
}
[ "$(cd "$scratch/machine" && find . | sort)" = "$before" ] ||
    fail "a staged install changed the machine's own folders: $(cd "$scratch/machine" && find . -newer "$scratch/install.log")"
staged_mime=$(cd "$stage$machine/share/mime" 2>/dev/null && find . -type f | sort)
[ "$staged_mime" = ./packages/zumbrel.xml ] || fail "a staged install put into the MIME folder: $staged_mime"
[ ! -e "$stage$machine/share/applications/mimeinfo.cache" ] || fail "a staged install made a desktop database"
cmp -s "$stage$machine/share/mime/packages/zumbrel.xml" "$prefix/share/mime/packages/zumbrel.xml" ||
    fail "the staged definition of the OFX type differs from the one installed into a prefix"
echo "installed into a prefix, the desktop knows statements as application/x-ofx under text/plain and offers Zumbrel for CSV files; staged, it touches nothing but the stage"

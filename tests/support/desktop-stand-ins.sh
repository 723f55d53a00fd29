# Sourced by the tests that run the real window. stand_in_desktop DATA_DIR BIN_DIR writes into BIN_DIR
# a stand-in finance application and a stand-in text editor, each of which writes its name and the
# file it is handed as one line to its standard output (the one it shares with the window that
# started it, so that a test reading the window's output to its end has every start the window
# made), and into DATA_DIR/applications their desktop entries: the finance application claims the
# OFX type, the editor text/plain, the OFX type's parent, and is the default for it. Run the window
# with XDG_DATA_HOME=DATA_DIR and XDG_DATA_DIRS and XDG_CONFIG_DIRS at empty folders of the test's.
stand_in_desktop() {
    local data=$1 bin=$2 name
    mkdir -p "$data/applications" "$bin"
    for name in books editor; do
        printf '#!/bin/sh\nprintf "%%s %%s\\n" %s "$1"\n' "$name" >"$bin/$name"
        chmod 755 "$bin/$name"
    done
    printf '[Desktop Entry]\nType=Application\nName=Books\nExec="%s" %%f\nMimeType=application/x-ofx;\n' \
        "$bin/books" >"$data/applications/books.desktop"
    printf '[Desktop Entry]\nType=Application\nName=Editor\nExec="%s" %%f\nMimeType=text/plain;\n' \
        "$bin/editor" >"$data/applications/editor.desktop"
    printf '[Default Applications]\ntext/plain=editor.desktop;\n' >"$data/applications/mimeapps.list"
}

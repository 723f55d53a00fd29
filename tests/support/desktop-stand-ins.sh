# Sourced by the tests that run the real window: stand_in_desktop BIN_DIR RECORD writes into BIN_DIR an
# xdg-open that appends the file it is handed to RECORD, and an xdg-mime that answers as a desktop
# where a finance application claims the OFX type, so that the window hands the statement on instead
# of advising how to import it. Put BIN_DIR first on PATH.
stand_in_desktop() {
    local bin=$1 record=$2
    cat >"$bin/xdg-open" <<STANDIN
#!/bin/sh
printf '%s\n' "\$1" >>"$record"
STANDIN
    cat >"$bin/xdg-mime" <<'STANDIN'
#!/bin/sh
case "$1 $2" in
"query filetype") echo application/x-ofx ;;
"query default") [ "$3" = application/x-ofx ] && echo books.desktop ;;
esac
STANDIN
    chmod 755 "$bin/xdg-open" "$bin/xdg-mime"
}

#!/usr/bin/env bash
# Prepares a Wine prefix for the window's tests, through the emulator given as arguments (for example
# cmake/wine-run.sh PREFIX): top-level windows unmanaged, so that Wine activates them itself and no
# test waits for a window manager, and IPAPGothic (fonts-ipafont-gothic, same metrics) standing in for
# the window's font under both of its names, at the designed 96 pixels per inch (which a test changes
# for a moment).
set -euo pipefail
if [ $# -lt 1 ]; then
    echo "usage: wine-window-setup.sh EMULATOR..." >&2
    exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# regedit reads a version 5 file as UTF-16 with CR LF line ends, whatever the locale.
{
    printf '\xff\xfe'
    sed 's/$/\r/' <<'REG' | iconv -f UTF-8 -t UTF-16LE
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="Y"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"ＭＳ Ｐゴシック"="IPAPGothic"
"MS PGothic"="IPAPGothic"
"ＭＳ ゴシック"="IPAGothic"
"MS Gothic"="IPAGothic"
"MS UI Gothic"="IPAPGothic"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:00000060
REG
} >"$work/window.reg"
"$@" regedit /S "Z:${work//\//\\}\\window.reg"
# Wine's own fonts (Debian's fonts-wine: Marlett for the title bar's buttons, Tahoma and the rest),
# where this Wine does not find them in its data directory.
if [ -d /usr/share/wine/fonts ]; then
    "$@" cmd /c 'if not exist C:\windows\Fonts\marlett.ttf copy /y Z:\usr\share\wine\fonts\*.* C:\windows\Fonts >nul'
fi

#!/usr/bin/env bash
# Takes the picture of the Windows window in docs/window-win32.png: the window as Zumbrel.exe shows
# it under Wine, on a virtual display, with the Japanese font set-up of the tests.
# Usage: scripts/screenshot-windows.sh [BUILD_DIR]   (default build-windows, built by build-windows.sh)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m -- "${1:-$root/build-windows}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# In a Wine session on the build's prefix, on a display.
"$root/cmake/wine-prefix.sh" "$build/wineprefix" env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 \
    "$root/cmake/wine-run.sh" "$build/wineprefix" "$build/tests/win32/window_screenshot.exe" "Z:${work//\//\\}\\window.bmp"
# BMP to PNG with nothing but Python's standard library.
python3 - "$work/window.bmp" "$root/docs/window-win32.png" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
offset = struct.unpack_from('<I', data, 10)[0]
width, height = struct.unpack_from('<ii', data, 18)
stride = (width * 3 + 3) // 4 * 4
rows = []
for y in range(abs(height)):
    row = data[offset + (abs(height) - 1 - y) * stride:][:width * 3] if height > 0 else data[offset + y * stride:][:width * 3]
    rows.append(b'\0' + bytes(b for i in range(0, len(row), 3) for b in (row[i + 2], row[i + 1], row[i])))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, abs(height), 8, 2, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b'')
open(sys.argv[2], 'wb').write(png)
PY
echo "Wrote docs/window-win32.png"

#!/usr/bin/env bash
# Cross-builds the Windows programs, the window Zumbrel.exe and the converter zumbrel-convert.exe,
# with Debian's mingw-w64, installing what is missing. Usage: scripts/build-windows.sh [BUILD_DIR] [extra CMake options...]
# (default build-windows; the tests are built too, run them with scripts/test-windows.sh).
#
# The programs are linked statically: they run on a bare Windows, needing only the system's own DLLs,
# which is checked here. With ZUMBREL_SIGN_CERT and ZUMBREL_SIGN_KEY in the environment they are signed
# (scripts/sign-windows.sh); without them, nothing is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-deps.sh" --windows
build=$(realpath -m -- "${1:-$root/build-windows}")
shift || true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DZUMBREL_BUILD_UI=OFF -DZUMBREL_BUILD_TESTS=ON "$@"
cmake --build "$build"

# Windows' own DLLs, always present; anything else would have to be shipped beside the program.
system_dlls='^(kernel32|msvcrt|shell32|user32|advapi32|ws2_32|ole32|shlwapi|gdi32|comdlg32|comctl32)\.dll$'
for program in Zumbrel.exe zumbrel-convert.exe; do
    imports=$(x86_64-w64-mingw32-objdump -p "$build/$program" | sed -n 's/^\s*DLL Name: //p')
    foreign=$(echo "$imports" | grep -viE "$system_dlls" || true)
    if [ -n "$foreign" ]; then
        echo "$program needs DLLs that Windows does not have: $foreign" >&2
        exit 1
    fi
    echo "Built $build/$program (imports only $(echo $imports | tr ' ' ','))"
done

if [ -n "${ZUMBREL_SIGN_CERT:-}" ] && [ -n "${ZUMBREL_SIGN_KEY:-}" ]; then
    bash scripts/sign-windows.sh "$build/Zumbrel.exe" "$build/zumbrel-convert.exe"
    echo "Signed both with $ZUMBREL_SIGN_CERT"
fi

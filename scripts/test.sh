#!/usr/bin/env bash
# Builds Zumbrel and runs every test: the Linux build, then the Windows build under Wine.
# Usage: scripts/test.sh [BUILD_DIR] [extra CMake options...]
# Extra CMake options (a sanitizer build, say) are for the Linux build; the Windows tests then are
# not run again. ZUMBREL_WINDOWS_TESTS=0 leaves them out too.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${1:-$root/build}
shift || true
windows=${ZUMBREL_WINDOWS_TESTS:-1}
[ $# -eq 0 ] || windows=0
cmake -S "$root" -B "$build" -G Ninja -DZUMBREL_BUILD_TESTS=ON "$@"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --no-tests=error

if [ "$windows" != 0 ]; then
    bash "$root/scripts/test-windows.sh" "$build"
fi

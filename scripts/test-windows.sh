#!/usr/bin/env bash
# Cross-builds the Windows programs and their tests and runs them under Wine, then checks that
# zumbrel-convert.exe writes for the bundled sample, under Japanese file names, exactly the bytes the
# Linux build writes. Usage: scripts/test-windows.sh [LINUX_BUILD_DIR]   (default build: the
# comparison is left out while that has no zumbrel-convert)
#
# Started by root, it still runs Wine as an ordinary user (cmake/wine-run.sh), since Wine run by root
# ignores read-only files; the checkout must then be readable by other users. The Wine prefix lives
# in build-windows/wineprefix, never in ~/.wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
linux_build=$(realpath -m -- "${1:-$root/build}")
if [ $# -gt 0 ] && [ ! -x "$linux_build/zumbrel-convert" ]; then
    echo "test-windows.sh: $linux_build holds no zumbrel-convert to compare with" >&2
    exit 2
fi
build=$root/build-windows
prefix=$build/wineprefix
# Built first; the rest runs in one Wine session on the build's prefix, on a display.
if [ "${ZUMBREL_WINE_PREFIX:-}" != "$prefix" ]; then
    bash "$root/scripts/build-windows.sh" "$build"
    exec "$root/cmake/wine-prefix.sh" "$prefix" bash "$(realpath "${BASH_SOURCE[0]}")" "$@"
fi
cd "$root"
run=(cmake/wine-run.sh "$prefix")

# English system, then Japanese: the names must work whatever the system's code page, and the
# converter's lines must be each language's own (Wine takes a session's UI language from LANG). The
# window's tests need the display: they must not skip for the lack of it.
LANG=C.UTF-8 LC_ALL=C.UTF-8 ZUMBREL_REQUIRE_DISPLAY=1 ctest --test-dir "$build" --output-on-failure --no-tests=error -j2
for tests in tests/convert/convert_tests.exe tests/app/zumbrel_convert_tests.exe; do
    LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "${run[@]}" "$build/$tests" --gtest_brief=1 \
        --gtest_filter='*Japanese*:*Cp932*:*KnownStatements*'
done
# Wine has a console only where it has a display: the console test gets a virtual one, and must run.
# Xvfb picks a free display itself (several may run on a shared machine). Wine's desktop is made by
# the first program of a session, so the session starts anew on that display.
if command -v Xvfb >/dev/null; then
    display_file=$(mktemp)
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$display_file" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    display=:$(head -n1 "$display_file")
    rm -f "$display_file"
    "${run[@]}" --stop
    status=0
    DISPLAY=$display ZUMBREL_REQUIRE_CONSOLE=1 "${run[@]}" "$build/tests/app/zumbrel_convert_tests.exe" \
        --gtest_brief=1 --gtest_filter='*Console*' || status=$?
    "${run[@]}" --stop
    kill "$xvfb" 2>/dev/null || true
    [ $status -eq 0 ] || exit $status
fi

if [ -x "$linux_build/zumbrel-convert" ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir "$work/明細 フォルダ"
    cp examples/sample.csv "$work/明細 フォルダ/入出金明細 2024年6月.csv"
    "${run[@]}" --owner "$work" "$work/明細 フォルダ"
    for lang in C.UTF-8 ja_JP.UTF-8; do
        LANG=$lang LC_ALL=$lang "${run[@]}" "$build/zumbrel-convert.exe" --account 1234567 \
            -o "$work/明細 フォルダ/取引 明細.ofx" "$work/明細 フォルダ/入出金明細 2024年6月.csv"
        "$linux_build/zumbrel-convert" --account 1234567 -o "$work/linux.ofx" examples/sample.csv
        if ! cmp "$work/linux.ofx" "$work/明細 フォルダ/取引 明細.ofx"; then
            echo "zumbrel-convert.exe ($lang) and the Linux build write different statements" >&2
            exit 1
        fi
    done
    echo "zumbrel-convert.exe under Wine writes the Linux build's statement byte for byte"
fi

# The zip and the setup program: made, installed, used and uninstalled under Wine.
bash scripts/test-windows-package.sh "$build"

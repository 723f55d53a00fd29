#!/usr/bin/env bash
# Installs what building, testing and benchmarking Zumbrel needs on Debian 12. Does nothing when
# everything is there already.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config      # toolchain
    qt6-base-dev libgl-dev                           # the window (Qt 6 Widgets)
    qt6-translations-l10n                            # Qt's own texts in Japanese
    xdg-utils                                        # xdg-mime: asked whether the desktop can show the help
    libgtest-dev googletest                          # tests
    ofx                                              # ofxdump: reads the statements back in the tests
    xdg-utils                                        # xdg-open hands the statement to the finance application
    xvfb xauth                                       # the window's end-to-end test on a virtual display
    fonts-ipafont-gothic                             # IPAPGothic stands in for the window's Japanese font
    fp-utils                                         # chmcmd compiles the help file
    dpkg-dev file                                    # the Debian package: flags, library dependencies
    lintian appstream desktop-file-utils             # checks of the package and its desktop files
    clang libclang-rt-14-dev                         # fuzzers and sanitizers
    libbenchmark-dev time hyperfine python3          # benchmarks
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# sudo resets the environment, so the setting goes on its command line, through env.
as_root=(env DEBIAN_FRONTEND=noninteractive)
[ "$(id -u)" -eq 0 ] || as_root=(sudo "${as_root[@]}")
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

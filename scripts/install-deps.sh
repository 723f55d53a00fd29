#!/usr/bin/env bash
# Installs what building, testing and benchmarking Zumbrel needs on Debian 12. Does nothing when
# everything is there already.
#   scripts/install-deps.sh             the Linux build
#   scripts/install-deps.sh --windows   the Windows cross-build and Wine, to run its tests
# Both generate the Japanese locales (UTF-8, EUC-JP, Shift_JIS) that the tests of the converter's
# messages run under.
set -euo pipefail
windows=false
[ "${1:-}" = "--windows" ] && windows=true

packages=(
    build-essential cmake ninja-build pkg-config      # toolchain
    qt6-base-dev libgl-dev                           # the window (Qt 6 Widgets)
    qt6-translations-l10n                            # Qt's own texts in Japanese
    gettext                                          # xgettext, msgmerge, msgfmt: the converter's catalogues
    locales libc-l10n                                # ja_JP.UTF-8, and the C library's reasons in Japanese
    man-db                                           # man: the Japanese manual pages as a reader gets them
    libacl1-dev libattr1-dev                         # a replaced statement keeps its ACL and attributes
    acl                                              # setfacl/getfacl: the tests of that
    xdg-utils                                        # xdg-open opens the help; xdg-mime in the package's test
    libgtest-dev googletest                          # tests
    ofx                                              # ofxdump: reads the statements back in the tests
    dbus-daemon                                      # dbus-run-session: the stand-in file manager's session bus
    xvfb xauth                                       # the window's end-to-end test on a virtual display
    fonts-ipafont-gothic                             # IPAPGothic stands in for the window's Japanese font
    fp-utils                                         # chmcmd compiles the help file
    dpkg-dev file                                    # the Debian package: flags, library dependencies
    lintian appstream desktop-file-utils             # checks of the package and its desktop files
    shared-mime-info libglib2.0-bin                  # the OFX type's definition compiled, and gio, which
                                                     # xdg-mime asks in a GNOME session, in its tests
    clang libclang-rt-14-dev                         # fuzzers and sanitizers
    libbenchmark-dev time hyperfine python3          # benchmarks
)
if $windows; then
    packages=(
        cmake ninja-build g++ googletest                 # the build machine's part: CMake, and the table generator
        g++-mingw-w64-x86-64-posix                      # the Windows compiler (std::thread needs the posix flavour)
        gettext python3                                  # msgfmt, and the string table made from po/ja.po
        wine64 wine                                      # runs the Windows tests
        locales                                          # ja_JP.UTF-8 for running them as on a Japanese system
        xvfb xauth                                       # a display for the window's tests under Wine
        fonts-ipafont-gothic fonts-wine                  # the window's Japanese font, Wine's own fonts
        nsis fp-utils                                    # the setup program; chmcmd compiles the help
        osslsigncode openssl                             # signing the programs, and checking it
    )
fi

# sudo resets the environment, so the setting goes on its command line, through env.
as_root=(env DEBIAN_FRONTEND=noninteractive)
[ "$(id -u)" -eq 0 ] || as_root=(sudo "${as_root[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    # Another installation may be running on this machine: wait for it instead of failing.
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
fi

# Besides UTF-8, the two older Japanese encodings a terminal may still use: the converter's messages
# are tested in each. Shift_JIS is not a superset of ASCII, which localedef warns of unless told.
for l in ja_JP.UTF-8:UTF-8 ja_JP.eucJP:EUC-JP ja_JP.SJIS:SHIFT_JIS; do
    name=${l%%:*} charmap=${l##*:}
    listed=$(printf '%s' "$name" | tr 'A-Z' 'a-z' | tr -d -- '-')   # as locale -a lists it: ja_jp.utf8
    if ! locale -a 2>/dev/null | tr 'A-Z' 'a-z' | grep -qx "$listed"; then
        echo "Generating the locale $name"
        "${as_root[@]}" localedef -i ja_JP -c -f "$charmap" --no-warnings=ascii \
            -A /usr/share/locale/locale.alias "$name"
    fi
done

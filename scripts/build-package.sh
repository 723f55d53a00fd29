#!/usr/bin/env bash
# Builds the Debian package of Zumbrel with Debian's compiler and linker flags (hardening,
# reproducible paths). Usage: scripts/build-package.sh [BUILD_DIR] (default build-package).
# Prints the path of the package, BUILD_DIR/zumbrel_VERSION_ARCH.deb, as the only line on standard
# output; the build talks on standard error.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m -- "${1:-$root/build-package}")
# From the source folder: dpkg-buildflags maps the current folder's path out of the build.
cd "$root"
bash scripts/install-deps.sh >&2

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
# Debian links programs dynamically, so that a fixed C library reaches them too.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUMBREL_BUILD_TESTS=OFF \
    -DZUMBREL_STATIC_CONVERTER=OFF >&2
cmake --build "$build" >&2
rm -f "$build"/zumbrel_*.deb
(cd "$build" && cpack -G DEB >&2)
ls "$build"/zumbrel_*.deb

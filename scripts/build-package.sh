#!/usr/bin/env bash
# Builds the Debian package of Zumbrel with Debian's compiler and linker flags (hardening,
# reproducible paths). Usage: scripts/build-package.sh [BUILD_DIR] (default build-package).
# Prints the path of the package, BUILD_DIR/zumbrel_VERSION_ARCH.deb, as the only line on standard
# output; the build talks on standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
build=${1:-build-package}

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

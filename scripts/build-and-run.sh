#!/usr/bin/env bash
# Installs what is missing, builds Zumbrel, converts the bundled sample and, where there is a
# display, starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DZUMBREL_BUILD_TESTS=OFF
cmake --build build

./build/zumbrel-convert --account 1234567 -o build/sample.ofx examples/sample.csv
echo "The bundled sample was converted: $(pwd)/build/sample.ofx"

if [ -x build/zumbrel ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
    echo "Starting the window: build/zumbrel"
    exec ./build/zumbrel
fi
echo "No display here: run build/zumbrel on a desktop to use the window."

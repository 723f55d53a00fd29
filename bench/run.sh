#!/bin/sh
# Benchmarks build/zumbrel-convert against iconv and checks the speed and memory targets.
# Usage: bench/run.sh [--runs N]   (ZUMBREL_CONVERT, ZUMBREL_WINDOW, ZUMBREL_BENCH_DIR override paths)
exec python3 "$(dirname "$0")/run_bench.py" "$@"

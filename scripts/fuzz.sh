#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs each for
# a bounded time. Usage: scripts/fuzz.sh [SECONDS]   (default 60 per target)
#
# Each target starts from its seed corpus in tests/data/fuzz/<target>/ plus the inputs of earlier
# findings in tests/data/fuzz/findings/<target>/, copied to a temporary folder so that the repository
# gains no new entries. Exits non-zero on any crash, sanitizer report or broken invariant; the input
# that caused it is kept in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
targets=(fuzz_statement fuzz_fields)

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUMBREL_FUZZ=ON -DZUMBREL_BUILD_UI=OFF -DZUMBREL_BUILD_TESTS=OFF
cmake --build "$build" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$(pwd)/$build/findings"
mkdir -p "$findings"

failed=()
for target in "${targets[@]}"; do
    corpus="$work/$target"
    mkdir -p "$corpus"
    cp tests/data/fuzz/"$target"/* "$corpus"/
    if [ -d tests/data/fuzz/findings/"$target" ]; then
        cp tests/data/fuzz/findings/"$target"/* "$corpus"/
    fi
    options=(-max_total_time="$seconds" -timeout=30 -max_len=8192 -print_final_stats=1
             -artifact_prefix="$findings/$target-")
    [ -f tests/fuzz/"$target".dict ] && options+=(-dict=tests/fuzz/"$target".dict)
    echo "== $target for ${seconds}s"
    if ! "$build/tests/fuzz/$target" "${options[@]}" "$corpus"; then
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzzing found a problem in: ${failed[*]} (inputs in $findings)" >&2
    exit 1
fi
echo "fuzzing: no finding"

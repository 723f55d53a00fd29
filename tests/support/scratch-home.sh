#!/bin/sh
# Runs one test command with a home of its own: HOME, the XDG base directories, a private runtime
# directory and TMPDIR all point into a fresh scratch directory that is removed afterwards. No test
# can then read or change the files of the person who runs it, nor see what an earlier run left.
set -eu

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zumbrel-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' HUP INT TERM
mkdir "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/tmp"
mkdir -m 700 "$scratch/runtime"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_STATE_HOME="$scratch/state"
export XDG_RUNTIME_DIR="$scratch/runtime"
export TMPDIR="$scratch/tmp"

status=0
"$@" || status=$?
exit "$status"

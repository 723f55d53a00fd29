#!/bin/sh
# Runs one test command with a home of its own: HOME, the XDG base directories, a private runtime
# directory and TMPDIR all point into a fresh scratch directory that is removed afterwards. No test
# can then read or change the files of the person who runs it, nor see what an earlier run left.
# The system's XDG folders are the test's own too: no configuration folder, and as the only data
# folder SHARE (from --share SHARE; else an empty one), which holds nothing but the shared MIME
# database's own types, so that what other packages install (a finance application claiming OFX
# files, Zumbrel's own package) changes no result.
#   scratch-home.sh [--share SHARE] COMMAND [ARGUMENT...]
set -eu
share=
if [ "${1:-}" = --share ]; then
    share=$2
    shift 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zumbrel-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 143' HUP INT TERM
mkdir "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/cache" "$scratch/state" "$scratch/tmp" \
    "$scratch/share" "$scratch/config-dirs"
mkdir -m 700 "$scratch/runtime"

export HOME="$scratch/home"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_STATE_HOME="$scratch/state"
export XDG_RUNTIME_DIR="$scratch/runtime"
export TMPDIR="$scratch/tmp"
export XDG_DATA_DIRS="${share:-$scratch/share}"
export XDG_CONFIG_DIRS="$scratch/config-dirs"

status=0
"$@" || status=$?
exit "$status"

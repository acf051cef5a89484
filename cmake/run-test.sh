#!/usr/bin/env bash
# Runs one test program in a sandbox of its own: HOME, the XDG folders, the
# program folder and TMPDIR are fresh temporary folders, removed afterwards.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/kivtest.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
export HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data \
       XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run KIVORA_PROGRAM_DIR=$root/program \
       TMPDIR=$root/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" \
         "$KIVORA_PROGRAM_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$@"

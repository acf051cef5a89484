#!/usr/bin/env bash
# The script behind `./kiv run` against stand-ins for kivora and the emulator:
# the example until kivora has opened a project (the first time, or after a
# first run that had no display), then what kivora opens without an argument,
# and a project named on the command line; the run's own data folder; no
# port link left behind.
#   run-script-test.sh <examples/run.sh>
set -euo pipefail
script=$1
build=$(mktemp -d "${TMPDIR:-/tmp}/kivrun.XXXXXX")
trap 'rm -rf "$build"' EXIT
mkdir -p "$build/bin"
cat > "$build/bin/kiv-emulator" <<'FAKE'
#!/usr/bin/env bash
# --port-dir DIR --port NAME: links the port to its device, prints the
# device, then serves.
ln -sfn /dev/pts/kiv-fake "$2/$4"
echo /dev/pts/kiv-fake
exec sleep 30
FAKE
cat > "$build/bin/kivora" <<'FAKE'
#!/usr/bin/env bash
{ echo "data=$XDG_DATA_HOME"; echo "args=$#${1:+ $1}"; } > "$(dirname "$0")/../kivora.seen"
# Like the IDE, keeps the projects it opened in its list of known projects.
if [ $# -gt 0 ]; then
    mkdir -p "$XDG_DATA_HOME/kivora"
    echo "$1" >> "$XDG_DATA_HOME/kivora/Projects.log"
fi
FAKE
chmod +x "$build/bin/kiv-emulator" "$build/bin/kivora"

failures=0
expect() { # expect <what> <wanted> <got>
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: wanted '$2', got '$3'"
        failures=$((failures + 1))
    fi
}
run() {
    rm -f "$build/kivora.seen"
    DISPLAY=:kiv-test "$script" "$build" "$@" > "$build/run.out" 2>&1 || { cat "$build/run.out"; exit 1; }
    expect "the port link is removed" "" "$(ls -A "$build/ports")"
}

run
expect "first run: data folder" "data=$build/data" "$(sed -n 1p "$build/kivora.seen")"
expect "first run: the example" "args=1 $build/example/BLINK.kpf" "$(sed -n 2p "$build/kivora.seen")"
run
expect "later run: no project named" "args=0" "$(sed -n 2p "$build/kivora.seen")"
grep -q "last project" "$build/run.out" || { echo "FAIL: a later run does not say what it opens"; failures=$((failures + 1)); }
# The example was copied by a run that opened no IDE: it is opened now.
rm "$build/data/kivora/Projects.log"
run
expect "no project opened yet: the example" "args=1 $build/example/BLINK.kpf" "$(sed -n 2p "$build/kivora.seen")"
run "/some/where/OWN.kpf"
expect "a project named" "args=1 /some/where/OWN.kpf" "$(sed -n 2p "$build/kivora.seen")"
((failures == 0)) && echo "run.sh: all checks passed"
exit $((failures > 0))

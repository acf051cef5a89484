#!/usr/bin/env bash
# `./kiv run` again while the IDE it started runs, with the real kivora
# (offscreen) and kiv-emulator in a temporary build folder and the runtime
# folder of this test: the second run says that Kivora runs and how to open
# the project there, starts no emulator and leaves the running one's port
# link alone; the first run ends as before.
#   second-run-test.sh <examples/run.sh>    (KIV_BIN_DIR: the built programs)
set -euo pipefail
script=$1
bin=${KIV_BIN_DIR:?KIV_BIN_DIR names the built programs}
work=$(mktemp -d "${TMPDIR:-/tmp}/kivrun.XXXXXX")
out=$work/out
mkdir -p "$out"
ln -s "$bin" "$out/bin"
# As under ./kiv run: the IDE's plug-ins come from its own folder.
unset KIVORA_PROGRAM_DIR
export DISPLAY=:kivtest QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0

first=
emulators() { pgrep -f -- "kiv-emulator --port-dir $out/ports " || true; }
# Ends what this test started, by process id.
cleanup() {
    local pid
    for pid in $(pgrep -P "${first:-0}" || true) $(emulators) $first; do
        kill "$pid" 2> /dev/null || true
    done
    [ -z "$first" ] || wait "$first" 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# within <seconds> <command...>: whether the command succeeds within the time.
within() {
    local until=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < until)) || return 1
        sleep 0.1
    done
}
# Whether the process has ended (a child of this shell stays a zombie till waited for).
ended() {
    local state
    state=$(ps -o stat= -p "$1" 2> /dev/null || true)
    [ -z "$state" ] || [[ $state == Z* ]]
}
# Whether kivora holds its one-per-user lock, as the kernel's table of locks
# shows it (trying the lock could make a kivora starting then think it second).
ide_holds_its_lock() {
    local file
    file=$(stat -L -c '%Hd %Ld %i' "$XDG_RUNTIME_DIR/kivora-$(id -u).lock" 2> /dev/null) || return 1
    set -- $file
    grep -qE "^[0-9]+: FLOCK .* $(printf '%02x:%02x' "$1" "$2"):$3 " /proc/locks
}

"$script" "$out" > "$work/first.out" 2>&1 &
first=$!
within 120 ide_holds_its_lock || { cat "$work/first.out"; echo "FAIL: the first run's IDE did not start"; exit 1; }
within 10 test -L "$out/ports/Com3" || { cat "$work/first.out"; echo "FAIL: no port link"; exit 1; }
device=$(readlink "$out/ports/Com3")
emulator=$(emulators)

# second <name> <wanted status> [project]: a second run, checked.
second() {
    local name=$1 wanted=$2 status=0
    shift 2
    "$script" "$out" "$@" > "$work/$name.out" 2>&1 || status=$?
    [ "$status" = "$wanted" ] || fail "$name: exit status $status, wanted $wanted"
    grep -q "Kivora is already running" "$work/$name.out" || fail "$name: does not say that Kivora runs"
    ! grep -q "emulator stand-in on\|opening kivora" "$work/$name.out" || fail "$name: started its own emulator or IDE"
    [ "$(readlink "$out/ports/Com3")" = "$device" ] || fail "$name: the running IDE's port link was replaced or removed"
    [ "$(emulators)" = "$emulator" ] || fail "$name: emulators now $(emulators | xargs), wanted $emulator"
    ! ended "$first" || fail "$name: the first run ended"
    if ((failures)); then cat "$work/$name.out"; fi
}
second "with a project" 1 "$out/example/BLINK.kpf"
grep -qF "to open $out/example/BLINK.kpf there, choose 项目 > 打开项目" "$work/with a project.out" ||
    fail "with a project: does not say how to open it in the running IDE"
second "without a project" 0

# Closing the first run's IDE ends its emulator and link as before.
kill "$(pgrep -P "$first" -x kivora)"
within 30 ended "$first" || fail "the first run did not end with its IDE"
within 10 bash -c "! test -L '$out/ports/Com3'" || fail "the first run's link outlived it"
[ -z "$(emulators)" ] || fail "the first run's emulator outlived it"

((failures == 0)) && echo "second run: all checks passed"
exit $((failures > 0))

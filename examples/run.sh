#!/usr/bin/env bash
# The main job of `./kiv run`: open the IDE with the emulator stand-in as the
# target, on the example the first time, then on the last project.
#
#   run.sh <optimised build folder> [project file]
#
# The example is copied to <build>/example once and opened that time; later
# runs keep the user's edits and open what kivora opens without an argument
# (the last project), or the project file given. kiv-emulator serves a
# pseudo-terminal linked as <build>/ports/Com3, where the driver's port
# probing finds it. Settings live in <build>/config and the user's files (the
# known-projects list) in <build>/data, so a real emulator's stored port
# settings never send the driver elsewhere and each checkout keeps its own
# list of projects. While kivora runs already, the script says so and starts
# nothing but the brief start that brings the running window to the front
# (exit status 1 when a project was named, since it is not opened).
# Without a display the IDE cannot open: the example is built with the
# system's own tools instead and the road test runs when it was built.
set -euo pipefail
out=$(cd "$1" && pwd); shift
bin=$out/bin
src=$(cd "$(dirname "$0")/blink" && pwd)
work=$out/example
ports=$out/ports

project=${1:-}
first=0
if [ ! -e "$work/BLINK.kpf" ]; then
    mkdir -p "$work"
    cp -R "$src"/. "$work"/
    echo "kiv: copied the example project to $work"
    first=1
fi
# Until the IDE has opened a project here (a first run may have had no
# display), it opens the example.
[ -e "$out/data/kivora/Projects.log" ] || first=1

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "kiv: the IDE needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    if [ -x "$out/tests/shell_road_tests" ]; then
        echo "kiv: running the road test instead; its screenshots go to $out/tests/artifacts/road"
        cd "$out/tests"
        exec env KIV_BIN_DIR="$bin" KIV_SOURCE_DIR="$(cd "$src/../.." && pwd)" QT_QPA_PLATFORM=offscreen \
            KIV_ARTIFACT_DIR="$out/tests/artifacts" ./shell_road_tests
    fi
    echo "kiv: building the example with qas and qlk instead, in $work/build"
    rm -rf "$work/build"
    mkdir -p "$work/build"
    cp "$work"/BLINK/*.ASM "$work/build"/
    cd "$work/build"
    objects=()
    for asm in *.ASM; do
        echo "== qas $asm"
        "$bin/qas" "$asm" DEBUG
        objects+=("${asm%.ASM}.OBJ")
    done
    echo "== qlk"
    "$bin/qlk" "$(IFS=,; echo "${objects[*]}")" TO BLINK
    srec_cat BLINK -aomf -o BLINK.HEX -intel 2>/dev/null
    echo
    cat BLINK.m51
    exit 0
fi

# kivora runs once per user: the first holds an flock on
# <runtime folder>/kivora-<uid>.lock for its life (XDG_RUNTIME_DIR, else
# TMPDIR, else /tmp), and a second start only brings it to the front. So
# while one runs this script starts no emulator, which would take the
# running IDE's port link, and says where to open the project instead.
# The lock is looked up in the kernel's table of locks, not tried: a kivora
# starting at this moment must not find it taken.
kivora_running() {
    local dir=${XDG_RUNTIME_DIR:-}
    [[ $dir == /* ]] || dir=${TMPDIR:-}
    [[ $dir == /* ]] || dir=/tmp
    local file
    file=$(stat -L -c '%Hd %Ld %i' "${dir%/}/kivora-$(id -u).lock" 2> /dev/null) || return 1
    set -- $file
    grep -qE "^[0-9]+: FLOCK .* $(printf '%02x:%02x' "$1" "$2"):$3 " /proc/locks 2> /dev/null
}
if kivora_running; then
    echo "kiv: Kivora is already running (one per user): this start only brings its window to the front and starts no second emulator."
    [ -z "$project" ] || echo "kiv: to open $project there, choose 项目 > 打开项目 (Project > Open project) in its window and pick that file."
    XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" KIVORA_COM_DIR="$ports" "$bin/kivora" || true
    if [ -n "$project" ]; then exit 1; fi
    exit 0
fi

mkdir -p "$ports" "$out/config"
emulator_out=$(mktemp)
device= emulator=
# However this script ends, the emulator ends with it. The emulator removes
# its link itself (a watcher does so even when it is killed); a link that
# names another emulator's device by now is left alone.
cleanup() {
    trap - EXIT INT TERM HUP QUIT
    if [ -n "$emulator" ]; then
        kill "$emulator" 2>/dev/null || true
        wait "$emulator" 2>/dev/null || true
    fi
    if [ -n "$device" ] && [ "$(readlink "$ports/Com3" 2>/dev/null)" = "$device" ]; then
        rm -f "$ports/Com3"
    fi
    rm -f "$emulator_out"
}
# A signal to the script ends the IDE too, and then the emulator: the IDE
# runs in the background so that the script takes the signal at once (a
# background program of a script ignores Ctrl+C, so it is told by TERM).
ide=
stop() {
    if [ -n "$ide" ]; then
        kill -TERM "$ide" 2>/dev/null || true
        wait "$ide" 2>/dev/null || true
    fi
    exit "$1"
}
trap cleanup EXIT
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP
trap 'stop 131' QUIT
"$bin/kiv-emulator" --port-dir "$ports" --port Com3 > "$emulator_out" 2> "$out/emulator.log" &
emulator=$!

# The emulator prints its device path once the link is up.
for _ in $(seq 100); do
    [ -s "$emulator_out" ] && break
    if ! kill -0 "$emulator" 2>/dev/null; then
        echo "kiv: the emulator stand-in did not start:" >&2
        cat "$out/emulator.log" >&2
        exit 1
    fi
    sleep 0.1
done
[ -s "$emulator_out" ] || { echo "kiv: the emulator stand-in gave no device line" >&2; exit 1; }
device=$(head -n1 "$emulator_out")
echo "kiv: emulator stand-in on $device as $ports/Com3"

open=()
if [ -n "$project" ]; then
    open=("$project")
    echo "kiv: opening kivora on $project"
elif ((first)); then
    open=("$work/BLINK.kpf")
    echo "kiv: opening kivora on the example $work/BLINK.kpf"
else
    echo "kiv: opening kivora on the last project (./kiv run PROJECT.kpf opens another)"
fi
status=0
XDG_CONFIG_HOME="$out/config" XDG_DATA_HOME="$out/data" KIVORA_COM_DIR="$ports" \
    "$bin/kivora" "${open[@]}" &
ide=$!
wait "$ide" || status=$?
exit $status

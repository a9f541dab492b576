#!/usr/bin/env bash
# A long play on a machine busy with real work: the whole player, zemb-play
# and mpv side by side, each through a sound server of its own, so that all
# meet the same load at the same moments:
#
#   tools/busy-sound/soak.sh BUILD_DIR OUT_DIR
#
# Plays a tone movie under noise (SECONDS_LONG, default 720 s, made here)
# once from its start in each program on each sink kind at once, records
# each server's monitor, and once all have ended and the load has stopped,
# traces each recording (tools/sound-trace) and counts its silences and
# skips of 5 ms or more (count-breaks.py): one line per run in
# OUT_DIR/results.txt, the breaks of each run in OUT_DIR/RUN/breaks.txt and
# the writer's log beside them.
#
# Run it under `taskset` to keep it, its servers and its load on processors
# of their own; the load is counted on them. Settings (environment):
#   SINKS     rewinding and/or plain (PulseAudio's null sink with or
#             without rewinds), pipewire; default rewinding and plain
#   PROGRAMS  gui (test-player --plain), zemb-play, mpv; default all three;
#             gui-altN and zemb-play-altN take them from the build ALT_BUILDN
#   LOADS     the load's phases, each for an equal share of the play:
#             encN (N ffmpeg encodes, one thread each), buildN (a copy of
#             the source tree built from scratch without ccache, N jobs),
#             none; default "enc8 build8"
#   ZEMB_LAUNCH_SERVER_REALTIME=1 runs the servers at realtime priority.
#   RECORDER_REALTIME=1 runs the recorders of the monitors at realtime priority.
# The programs run with a desktop user's rights (prlimit).
set -euo pipefail

build=$(realpath "${1:?build folder}")
out=$(realpath -m "${2:?output folder}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
here=$(dirname "$(realpath "$0")")
sinks=${SINKS:-rewinding plain}
programs=${PROGRAMS:-gui zemb-play mpv}
loads=${LOADS:-enc8 build8}
seconds=${SECONDS_LONG:-720}

# shellcheck source=../../tests/player/private-sound-server.sh
. "$source_dir/tests/player/private-sound-server.sh"
# shellcheck source=../../tests/player/private-pipewire-server.sh
. "$source_dir/tests/player/private-pipewire-server.sh"

# shellcheck source=common.sh
. "$source_dir/tools/busy-sound/common.sh"
make_tone_movie soak-tone "$seconds"
# The tree copied and configured before the play begins, not in its first phase.
[[ " $loads " == *" build"* ]] && prepare_load_tree

servers=()
players=()
recorders=()
cleanup() {
    stop_load
    local pid
    for pid in "${players[@]}" "${recorders[@]}"; do kill "$pid" 2>/dev/null || true; done
    stop_servers
    wait 2>/dev/null || true
}
# A PipeWire server leads a process group of its own (its three programs
# and their bus); a PulseAudio server is one process.
stop_servers() {
    local pid
    for pid in "${servers[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
    servers=()
}
trap cleanup EXIT

names=()
# Starts PROGRAM through a server of its own with SINK's option, recording
# the server's monitor.
start_run() {
    local sink=$1 program=$2 name=$1-$2
    local run=$out/$name
    rm -rf "$run" && mkdir -p "$run"
    (
        case $sink in
        plain) start_private_sound_server "$run" norewinds=1 ;;
        rewinding) start_private_sound_server "$run" ;;
        pipewire) start_private_pipewire_server "$run" ;;
        esac
        echo "$server_pid" >"$run/server.pid"
        env | grep -E '^(XDG_RUNTIME_DIR|HOME|PULSE_SERVER)=' >"$run/server.env"
    )
    servers+=("$(cat "$run/server.pid")")
    (
        set -a && . "$run/server.env" && set +a
        unset DBUS_SESSION_BUS_ADDRESS ZEMB_AUDIO_DEVICE PULSE_COOKIE
        exec "${recorder[@]}" >"$run/monitor.raw"
    ) &
    recorders+=($!)
    await_recording "$run/monitor.raw"
    (
        set -a && . "$run/server.env" && set +a
        unset DBUS_SESSION_BUS_ADDRESS ZEMB_AUDIO_DEVICE PULSE_COOKIE
        play_program "$program" "$run"
        date +%s.%N >"$run/ended"
    ) &
    players+=($!)
    names+=("$name")
}

phases=($loads)
phase_seconds=$((seconds / ${#phases[@]}))
start_load "${phases[0]}"
sleep 10  # the load under way
started=$(date +%s)
for sink in $sinks; do
    for program in $programs; do start_run "$sink" "$program"; done
done
for phase in "${phases[@]:1}"; do
    sleep $((phase_seconds - ($(date +%s) - started) % phase_seconds))
    stop_load
    start_load "$phase"
    echo "$(date -u +%T) load now $phase" >>"$out/phases.txt"
done
for pid in "${players[@]}"; do wait "$pid" || true; done
players=()
stop_load
sleep 1  # what the servers still held reaches their monitors
for pid in "${recorders[@]}"; do kill "$pid" 2>/dev/null || true; done
recorders=()
stop_servers
wait 2>/dev/null || true

analyse() {
    local name=$1 run=$out/$1
    "$tracer" "$run/monitor.raw" "$reference" >"$run/trace.txt"
    python3 "$here/count-breaks.py" "$run/monitor.raw" "$run/trace.txt" "$reference" >"$run/breaks.txt" || true
    local late=- fills=-
    if [ -f "$run/writer.log" ]; then
        late=$( (grep -aho "came back [0-9]* ms late" "$run/writer.log" || true) | awk '{print $3}' | sort -n | tail -1)
        fills=$( (grep -aho "keeps [0-9]* ms\|starts with [0-9]* ms" "$run/writer.log" || true) | awk '{print $(NF-1)}' | sort -n | sed -n '1p;$p' | tr '\n' ' ')
    fi
    echo "$name $(head -1 "$run/breaks.txt") writer-late-max ${late:--} fills ${fills:--}" >>"$out/results.txt"
    rm -f "$run/monitor.raw"
}
for name in "${names[@]}"; do
    analyse "$name" &
    while [ "$(jobs -rp | wc -l)" -ge 4 ]; do sleep 0.5; done
done
wait

#!/usr/bin/env bash
# How long each of a user's commands takes to be heard, through a sound
# server of its own, idle or under load, for zemb-play (through the OSS
# library or its own stream on the server), another build's zemb-play and
# mpv alike:
#
#   tools/busy-sound/commands.sh BUILD_DIR OUT_DIR
#
# Each run starts a PulseAudio server of its own (its null sink without
# rewinds, so that the monitor's blocks put the recording on the clock, as
# in tests/player/launch-sync-test.sh), records the sink's monitor
# (sync-probe record), plays tests/fixtures' pause-noise-12s.avi and gives
# it, 3 s after the start: pause, 1.5 s later play, then volume 60, a seek to
# 25 % and stop, 1.5 s apart (drive-commands.py). Once the load has
# stopped, each recording is traced (tools/sound-trace) and
# command-times.py prints, for each command, how long after it its change
# was heard: one block a run in OUT_DIR/results.txt, headed by the run's
# name and the processor's pressure as it began.
#
# Settings (environment):
#   PROGRAMS  zemb-play (through /dev/dsp and the OSS library, as the
#             launcher starts it), zemb-play-pulse (its own stream on the
#             server), zemb-play-altN (the build ALT_BUILDN's zemb-play through
#             /dev/dsp), mpv (--no-video, commands through its JSON IPC);
#             default "zemb-play zemb-play-pulse mpv"; the programs take
#             turns, run after run
#   LOADS     none, encN (N ffmpeg encodes, one thread each); default
#             "none enc16"
#   RUNS      runs of each program under each load (default 3)
#   ZEMB_LAUNCH_SERVER_REALTIME=1 runs the server at realtime priority.
# zemb-play shows its pictures on an X server of the script's own. The
# programs run with a desktop user's rights (prlimit).
set -euo pipefail

build=$(realpath "${1:?build folder}")
out=$(realpath -m "${2:?output folder}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
here=$(dirname "$(realpath "$0")")
programs=${PROGRAMS:-zemb-play zemb-play-pulse mpv}
loads=${LOADS:-none enc16}
runs=${RUNS:-3}

# shellcheck source=../../tests/player/private-sound-server.sh
. "$source_dir/tests/player/private-sound-server.sh"
# shellcheck source=common.sh
. "$source_dir/tools/busy-sound/common.sh"
probe=$build/tools/sync-probe/sync-probe

media=$out/media
mkdir -p "$media"
bash "$source_dir/tests/fixtures/make-player-media.sh" "$media" pause-noise-12s.avi
movie=$media/pause-noise-12s.avi
reference=$media/pause-noise-12s.raw
[ -f "$reference" ] || ffmpeg -nostdin -v error -i "$movie" -map 0:a:0 -f s16le -ac 2 -ar 44100 "$reference"

script="wait 3000; send pause; wait 1500; send play; wait 1500; send volume 60; wait 1500; send seek 25;
 wait 1500; send stop; wait 1000"

display_pid=
server_pid=
cleanup() {
    stop_load
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null
    wait 2>/dev/null || true
}
trap cleanup EXIT

# An X server of the script's own for zemb-play's pictures.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$out/display.txt" 2>"$out/xvfb.log" &
display_pid=$!
display_known() { [ -s "$out/display.txt" ]; }
eventually display_known || { cat "$out/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$out/display.txt")"

# The command line of PROGRAM, and how it takes its commands (`kind`).
program_command() {
    local program=$1 run=$2 alt
    kind=lines
    case $program in
    zemb-play) command=(env "${runner[@]}" "$launcher" "$play" --commands "$movie") ;;
    zemb-play-pulse) command=(env ZEMB_AUDIO_DEVICE=pulse: "${runner[@]}" "$launcher" "$play" --commands "$movie") ;;
    zemb-play-alt*)
        alt=ALT_BUILD${program#zemb-play-alt}
        command=(env "${runner[@]}" "$launcher" "${!alt:?$alt not set}/tools/zemb-play/zemb-play" --commands "$movie")
        ;;
    mpv)
        kind=mpv
        command=("${runner[@]}" mpv --no-config --really-quiet --ao=pulse --no-video
            "--input-ipc-server=$run/mpv.socket" "$movie")
        ;;
    *) echo "unknown program $program" >&2 && exit 2 ;;
    esac
}

play_once() {
    local program=$1 name=$2
    local run=$out/$name
    rm -rf "$run" && mkdir -p "$run"
    start_private_sound_server "$run" norewinds=1
    parec -d zemb.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=100 |
        "$probe" record "$run/monitor.raw" "$run/monitor-times.txt" &
    local recorder=$!
    await_recording "$run/monitor.raw"
    echo "$(head -1 /proc/pressure/cpu | cut -d" " -f2) load $(cut -d" " -f1 /proc/loadavg)" >"$run/pressure.txt"
    program_command "$program" "$run"
    python3 "$here/drive-commands.py" "$kind" "$run/events.txt" "$script" -- "${command[@]}" \
        >"$run/play.log" 2>"$run/play-errors.log" || echo "$name: a command could not be sent" >&2
    sleep 1  # what the server still held reaches the monitor
    kill "$recorder" 2>/dev/null || true
    wait "$recorder" 2>/dev/null || true
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
    played+=("$name")
}

analyse() {
    local name=$1
    local run=$out/$name
    "$tracer" "$run/monitor.raw" "$reference" >"$run/trace.txt" 2>/dev/null
    python3 "$here/command-times.py" "$run/events.txt" "$run/monitor.raw" "$run/monitor-times.txt" \
        "$reference" "$run/trace.txt" >"$run/times.txt" 2>&1 || true
    {
        echo "== $name pressure $(cat "$run/pressure.txt")"
        cat "$run/times.txt"
    } >>"$out/results.txt"
}

played=()
for load in $loads; do
    start_load "$load"
    [ "$load" = none ] || sleep 10
    for run in $(seq "$runs"); do
        for program in $programs; do
            play_once "$program" "$load-$program-$run"
        done
    done
    stop_load
    for name in "${played[@]}"; do analyse "$name"; done
    played=()
done

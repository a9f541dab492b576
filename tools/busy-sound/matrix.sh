#!/usr/bin/env bash
# The sound of a movie on a machine busy with real work, heard through a
# sound server of its own, for the whole player, zemb-play and mpv alike:
#
#   tools/busy-sound/matrix.sh [OPTION...] BUILD_DIR OUT_DIR
#
# For each load, each server and each program: plays a tone movie under
# noise (made here) once from its start into the server's null sink,
# records the sink's monitor, finds each 10 ms of it in ffmpeg's decode
# (tools/sound-trace) and counts the silences and skips of 5 ms or more
# (count-breaks.py). One line per run in OUT_DIR/results.txt; the runs'
# recordings' breaks and the sound writer's log beside it.
#
# Everything (servers, programs, load) runs on the processors this script
# is given (run it under `taskset -c 4-7` to keep off the others); "twice
# the cores" is counted on them. The programs run with a desktop user's
# rights: no realtime priority, no lower niceness (prlimit).
usage() {
    cat <<'USAGE'
usage: tools/busy-sound/matrix.sh [OPTION...] BUILD_DIR OUT_DIR
  --loads "L..."       none, encN (N ffmpeg encodes, one thread each), buildN (a copy of
                       the source tree built from scratch, without ccache, N jobs);
                       default "enc8 build8"
  --servers "S..."     plain (PulseAudio, null sink without rewinds), rewinding (with
                       them), pipewire; default "plain rewinding pipewire"
  --programs "P..."    gui (test-player --plain), zemb-play, zemb-play-pulse (its own
                       stream on the server), mpv; default gui, zemb-play and mpv;
                       gui-altN and zemb-play-altN play those of the build given by
                       --alt-build N=DIR (an A/B of builds, their runs taken turn about)
  --alt-build N=DIR    the build of gui-altN and zemb-play-altN (N empty or a number);
                       may be given more than once
  --runs N             runs of each (default 1)
  --seconds S          the movie's length in seconds (default 45)
  --server-realtime    runs PulseAudio at realtime priority, as desktops run it
  --recorder-realtime  runs the recorder of the monitor at realtime priority
  --fresh-load S       each run is the first play after its load starts: the load starts
                       S seconds before the run and stops after it, then the machine rests
                       30 s (by default one load runs under all runs of that load)
USAGE
}

loads="enc8 build8"
servers="plain rewinding pipewire"
programs="gui zemb-play mpv"
runs=1
seconds=45
fresh_load=
while [ $# -gt 0 ]; do
    case $1 in
    --loads) loads=${2:?--loads takes a list}; shift 2 ;;
    --servers) servers=${2:?--servers takes a list}; shift 2 ;;
    --programs) programs=${2:?--programs takes a list}; shift 2 ;;
    --alt-build)
        alt=${2:?--alt-build takes N=DIR}
        export "ALT_BUILD${alt%%=*}=$(realpath "${alt#*=}")"
        shift 2
        ;;
    --runs) runs=${2:?--runs takes a number}; shift 2 ;;
    --seconds) seconds=${2:?--seconds takes a number}; shift 2 ;;
    --server-realtime) export ZEMB_LAUNCH_SERVER_REALTIME=1; shift ;;
    --recorder-realtime) export RECORDER_REALTIME=1; shift ;;
    --fresh-load) fresh_load=${2:?--fresh-load takes seconds}; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) usage >&2; exit 2 ;;
    *) break ;;
    esac
done
[ $# -eq 2 ] || { usage >&2; exit 2; }
set -euo pipefail

build=$(realpath "$1")
out=$(realpath -m "$2")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
here=$(dirname "$(realpath "$0")")

# shellcheck source=../../tests/player/private-sound-server.sh
. "$source_dir/tests/player/private-sound-server.sh"
# shellcheck source=../../tests/player/private-pipewire-server.sh
. "$source_dir/tests/player/private-pipewire-server.sh"

# shellcheck source=common.sh
. "$source_dir/tools/busy-sound/common.sh"
make_tone_movie busy-tone "$seconds"
# The load under way (a build's configuration done) before a run, and gone
# after it; with --fresh-load, started anew for each run instead.
start_matrix_load() {
    if [ -n "$fresh_load" ]; then
        [[ $1 == build* ]] && prepare_load_tree
        return 0
    fi
    start_load "$1"
    sleep 10
}
stop_matrix_load() {
    stop_load
    sleep 1
}
start_run_load() {
    [ -n "$fresh_load" ] || return 0
    start_load "$1"
    sleep "$fresh_load"
}
stop_run_load() {
    [ -n "$fresh_load" ] || return 0
    stop_load
    sleep 30
}

server_pid=
server_kind=
start_server() {
    server_kind=$1
    rm -rf "$work"
    mkdir -p "$work"
    case $server_kind in
    pipewire) start_private_pipewire_server "$work" ;;
    rewinding) start_private_sound_server "$work" ;;
    plain) start_private_sound_server "$work" norewinds=1 ;;
    esac
}
stop_server() {
    if [ "$server_kind" = pipewire ]; then
        stop_private_pipewire_server
    elif [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    server_pid=
}
trap 'stop_load; stop_server' EXIT

play_once() {
    local program=$1 name=$2
    local run=$out/$name
    rm -rf "$run" && mkdir -p "$run"
    "${recorder[@]}" >"$run/monitor.raw" &
    local recorder=$!
    await_recording "$run/monitor.raw"
    head -1 /proc/pressure/cpu | cut -d" " -f2 >"$run/pressure.txt"
    play_program "$program" "$run"
    sleep 1  # what the server still held reaches the monitor
    kill "$recorder" 2>/dev/null
    wait "$recorder" 2>/dev/null || true
    played+=("$name")
}

# Traced once the load has stopped: under it the tracer, whose windows a
# resampling server (PipeWire) leaves short of a perfect match, takes
# minutes for each recording.
analyse() {
    local name=$1
    local run=$out/$name
    "$tracer" "$run/monitor.raw" "$reference" >"$run/trace.txt"
    python3 "$here/count-breaks.py" "$run/monitor.raw" "$run/trace.txt" "$reference" >"$run/breaks.txt" || true
    local late=-
    if [ -f "$run/writer.log" ]; then
        late=$( (grep -aho "came back [0-9]* ms late" "$run/writer.log" || true) | awk '{print $3}' | sort -n | tail -1)
        late=${late:--}
        fills=$( (grep -aho "keeps [0-9]* ms\|starts with [0-9]* ms" "$run/writer.log" || true) | awk '{print $(NF-1)}' | sort -n | sed -n '1p;$p' | tr '\n' ' ')
        late="$late fills ${fills:--}"
        late="$late diag-late-max $( (grep -a "^DIAG" "$run/writer.log" || true) | awk '{print int($4/1000)}' | sort -n | tail -1)"
    fi
    echo "$name $(head -1 "$run/breaks.txt") writer-late-max $late pressure $(cat "$run/pressure.txt")" >>"$out/results.txt"
    rm -f "$run/monitor.raw"
}
analyse_played() {
    local name
    for name in "${played[@]}"; do
        analyse "$name" &
        while [ "$(jobs -rp | wc -l)" -ge 4 ]; do sleep 0.5; done
    done
    wait
    played=()
}
played=()

work=$out/server
for load in $loads; do
    start_matrix_load "$load"
    for server in $servers; do
        for run in $(seq "$runs"); do
            for program in $programs; do
                # A server of its own for each run: one that failed (a
                # PulseAudio abort under load) spoils no other run.
                if ! start_server "$server"; then
                    echo "$load-$server-$program-$run the server did not start" | tee -a "$out/results.txt"
                    continue
                fi
                start_run_load "$load"
                play_once "$program" "$load-$server-$program-$run" ||
                    echo "$load-$server-$program-$run the run failed" | tee -a "$out/results.txt"
                stop_run_load
                [ "$server" != pipewire ] && ! kill -0 "$server_pid" 2>/dev/null &&
                    echo "$load-$server-$program-$run the server ended during the run" | tee -a "$out/results.txt"
                stop_server
            done
        done
    done
    stop_matrix_load
    analyse_played
done

#!/usr/bin/env bash
# How often a playing player wakes, thread by thread, on each way its sound
# reaches the server: /dev/dsp through the server's OSS library and the
# player's own stream (ZEMB_AUDIO_DEVICE=pulse:), an AVI and an MP4.
#
#   tools/busy-sound/wakeups.sh BUILD_DIR [RUNS [LOAD]]
#
# Plays pause-noise-12s.avi and .mp4 (made in BUILD_DIR/player-media where
# missing) with `zemb-play --no-video --commands` through
# scripts/launch-player.sh and a PulseAudio server of its own (a null sink),
# and counts the context switches (voluntary and not) of each of the
# player's threads from /proc over WINDOW seconds (default 5, at most 8:
# the movie lasts 12 s) once its sound flows; then pauses it and counts
# again over 3 s. Prints one block a run:
# each thread's switches a second, and the sum. RUNS (default 1) runs of
# each; LOAD jobs beside it (a number, `cores` or `twice`; default 0),
# ffmpeg encodes or compiler jobs with ZEMB_LAUNCH_LOAD_KIND=build.
# DEVICES (default "dsp pulse") and MOVIES (default "avi mp4") choose rows;
# PROGRAM=gui plays in the whole player (tests/player's test-player on the
# plain test configuration, `--commands`, on an X server of its own).
set -euo pipefail

build=$(cd "${1:?build folder}" && pwd)
runs=${2:-1}
load=${3:-0}
window=${WINDOW:-5}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
play="$build/tools/zemb-play/zemb-play"
program=${PROGRAM:-zemb-play}
[ "$program" = gui ] && play="$build/tests/player/test-player"
[ -x "$play" ] || { echo "$play is not built" >&2; exit 1; }

# shellcheck source=../../tests/player/launch-common.sh
. "$source_dir/tests/player/launch-common.sh"
tools=(pulseaudio pactl ffmpeg)
[ "$program" = gui ] && tools+=(Xvfb)
need_launch_tools "${tools[@]}"

media="$build/player-media"
mkdir -p "$media"
for kind in ${MOVIES:-avi mp4}; do make_launch_media "$source_dir" "$media" "pause-noise-12s.$kind"; done

start_launch_work
launch_before_cleanup() { exec 4>&- 2>/dev/null || true; }
start_private_sound_server "$work" norewinds=1 || fail "the PulseAudio server did not start"
[ "$program" = gui ] && start_private_x_server
[ "$load" != 0 ] && start_launch_load "${ZEMB_LAUNCH_LOAD_KIND:-encodes}" "$load" "$source_dir"
runner=()
command -v prlimit >/dev/null && runner=(prlimit --rtprio=0 --nice=0 --)
echo "load: $load ${ZEMB_LAUNCH_LOAD_KIND:-encodes}, $(nproc) processors, build $build, window $window s"

# Each thread of PID: "TID:NAME SWITCHES".
thread_switches() {
    local task
    for task in /proc/"$1"/task/*; do
        printf '%s:%s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm" 2>/dev/null)" \
            "$(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$task/status" 2>/dev/null)"
    done | sort
}
# Each thread's switches a second over WINDOW, and their sum.
count() {
    local pid=$1 label=$2 seconds=$3
    thread_switches "$pid" >"$work/before.txt"
    sleep "$seconds"
    thread_switches "$pid" >"$work/after.txt"
    join "$work/before.txt" "$work/after.txt" | sort -n | awk -v s="$seconds" -v label="$label" '
        { rate = ($3 - $2) / s; total += rate; if (rate >= 0.5) printf "    %-26s %7.1f\n", $1, rate }
        END { printf "  %s: %.1f a second in all\n", label, total }'
}
playing_streams() { pactl list sink-inputs short | grep -c . || true; }
sound_flows() { [ "$(playing_streams)" -ge 1 ]; }

for run in $(seq "$runs"); do
    for device in ${DEVICES:-dsp pulse}; do
        for kind in ${MOVIES:-avi mp4}; do
            name="$device-$kind-$run"
            mkfifo "$work/$name.commands"
            (
                [ "$device" = pulse ] && export ZEMB_AUDIO_DEVICE=pulse:
                arguments=(--no-video --commands "$media/pause-noise-12s.$kind")
                if [ "$program" = gui ]; then
                    # In a folder of its own, where it writes its settings and its log.
                    mkdir "$work/$name-home"
                    cd "$work/$name-home"
                    export HOME="$work/$name-home"
                    arguments=(--plain "$build/tests/player/PlayerTestConfiguration.xml" "$media/pause-noise-12s.$kind"
                        --commands)
                fi
                exec "${runner[@]}" "$source_dir/scripts/launch-player.sh" "$play" "${arguments[@]}"
            ) <"$work/$name.commands" >"$work/$name.log" 2>&1 &
            pid=$!
            launch_pids+=("$pid")
            exec 4>"$work/$name.commands"
            eventually sound_flows || { cat "$work/$name.log" >&2; fail "$name: no sound reached the server"; }
            sleep 1
            echo "run $run, $device, $kind:"
            count "$pid" playing "$window"
            echo pause >&4
            sleep 1
            count "$pid" paused 3
            echo quit >&4
            exec 4>&-
            wait "$pid" || true
            launch_forget "$pid"
        done
    done
done

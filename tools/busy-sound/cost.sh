#!/usr/bin/env bash
# What playing sound costs through a sound server of its own, on an idle
# machine: `zemb-play --no-video` (or mpv) plays a tone movie of 20 s with a
# small picture at one a second, through a private PulseAudio server's
# null sink (and through PipeWire's PulseAudio service with SERVER=pipewire):
#
#   tools/busy-sound/cost.sh BUILD_DIR OUT_DIR
#
# Prints, for each of RUNS runs (3): the processor time, the voluntary
# context switches of the whole process (getrusage through /usr/bin/time),
# and, over the 10 s from the 5th second, each thread's voluntary
# context switches a second (from /proc). PROGRAM=zemb-play (default),
# zemb-play-altN (the build ALT_BUILDN, for an A/B) or mpv.
set -euo pipefail

build=$(realpath "${1:?build folder}")
out=$(realpath -m "${2:?output folder}")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
runs=${RUNS:-3}
program=${PROGRAM:-zemb-play}
server=${SERVER:-plain}
mkdir -p "$out"

# shellcheck source=../../tests/player/private-sound-server.sh
. "$source_dir/tests/player/private-sound-server.sh"
# shellcheck source=../../tests/player/private-pipewire-server.sh
. "$source_dir/tests/player/private-pipewire-server.sh"

movie=$out/sound-20s.avi
[ -f "$movie" ] || ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:size=64x48:rate=1 \
    -f lavfi -i "aevalsrc='0.25*sin(2*PI*440*t)':s=44100:c=stereo" -t 20 \
    -c:v mpeg4 -vtag ZB50 -c:a libmp3lame -b:a 128k -strict unofficial "$movie"

case $program in
zemb-play) command=("$build/tools/zemb-play/zemb-play" --no-video "$movie") ;;
zemb-play-alt*)
    alt=ALT_BUILD${program#zemb-play-alt}
    command=("${!alt:?$alt not set}/tools/zemb-play/zemb-play" --no-video "$movie")
    ;;
mpv) command=(mpv --no-config --really-quiet --ao=pulse --no-video "$movie") ;;
*) echo "unknown PROGRAM $program" >&2 && exit 2 ;;
esac
[ "$program" = mpv ] || command=("$source_dir/scripts/launch-player.sh" "${command[@]}")

work=$out/server
rm -rf "$work"
mkdir -p "$work"
if [ "$server" = pipewire ]; then
    start_private_pipewire_server "$work"
    trap stop_private_pipewire_server EXIT
else
    start_private_sound_server "$work" norewinds=1
    trap 'kill "$server_pid" 2>/dev/null' EXIT
fi

# Voluntary context switches of each thread of PID: "TID:NAME COUNT".
thread_switches() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
        printf '%s:%s %s\n' "${task##*/}" "$(tr ' ' _ <"$task/comm" 2>/dev/null)" \
            "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null)"
    done | sort
}

for run in $(seq "$runs"); do
    /usr/bin/time -f "run $run: %U s user, %S s system, %w voluntary switches" -o "$out/time-$run.txt" \
        "${command[@]}" >"$out/play-$run.log" 2>&1 &
    timer=$!
    sleep 5
    # The player itself: the launcher's child, or the program.
    pid=$(pgrep -n -f -- "--no-video $movie" || true)
    thread_switches "$pid" >"$out/threads-a-$run.txt"
    sleep 10
    thread_switches "$pid" >"$out/threads-b-$run.txt"
    wait "$timer" || true
    cat "$out/time-$run.txt"
    # The threads' numbers in the order they were made: the main thread
    # first.
    join "$out/threads-a-$run.txt" "$out/threads-b-$run.txt" 2>/dev/null | sort -n |
        awk '{ rate = ($3 - $2) / 10; if (rate >= 0.5) printf "  %-24s %6.1f a second\n", $1, rate }'
done

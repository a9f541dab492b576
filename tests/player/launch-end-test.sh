#!/usr/bin/env bash
# The end of a movie's sound heard, as a user of the launcher hears it:
#
#   tests/player/launch-end-test.sh ZEMB_PLAY SOURCE_DIR MEDIA_DIR MOVIE
#
# Plays MOVIE (sound-after-4s.avi or .mp4: its sound goes on 0.6 s after
# its last picture) with ZEMB_PLAY --no-video through
# scripts/launch-player.sh into a sound server of the test's own, and ends
# it as the player does when its pictures end (the model's stop at once).
# The sink's monitor is recorded; tools/sound-trace finds each 10 ms of the
# recording in ffmpeg's decode of the movie's sound, and measure-end.py
# checks that the movie's sound was heard on to its last audible sample.
#
# ZEMB_LAUNCH_SERVER=pipewire plays through PipeWire and its PulseAudio
# service (private-pipewire-server.sh) in place of PulseAudio
# (private-sound-server.sh); pipewire-on-demand starts that service as a
# desktop's systemd does, on a socket another process made and hands it
# (LISTEN_FDS). Through PipeWire the sound writer's log must name it and
# its fragments be PipeWire's (23 ms).
#
# ZEMB_LAUNCH_LOAD=N|cores|twice keeps N jobs of ZEMB_LAUNCH_LOAD_KIND
# (build, the default here, or encodes: see launch-common.sh) running
# beside the player, and then the whole of the sound must be heard without
# a break, not only its last second. Through PipeWire a silence of a cycle
# the server's log says it missed for every client (its PulseAudio service
# late, which a plain libpulse client meets as often) is told, not failed.
#
# ZEMB_LAUNCH_PROGRAM=gui plays it in the whole player instead:
#
#   ZEMB_LAUNCH_PROGRAM=gui tests/player/launch-end-test.sh TEST_PLAYER SOURCE_DIR MEDIA_DIR MOVIE CONFIGURATION
#
# TEST_PLAYER is tests/player's test-player, given the plain test
# CONFIGURATION (servers on the loopback address) and MOVIE, on an X server
# of its own (xvfb-run) with a HOME of the test's; it opens the movie, and
# exits once the player has stopped at the movie's end.
#
# Exits 0 when the end is heard, 1 when it is not (or a server does not
# start), 77 (skipped) where a tool it needs is missing.
set -euo pipefail

play=${1:?zemb-play program}
source_dir=${2:?source folder}
media_dir=${3:?media folder}
movie_name=${4:?movie}
server=${ZEMB_LAUNCH_SERVER:-pulseaudio}
program_kind=${ZEMB_LAUNCH_PROGRAM:-zemb-play}
configuration=${5:-}
launcher="$source_dir/scripts/launch-player.sh"
# tools/sound-trace: beside zemb-play's folder, or where ZEMB_LAUNCH_TRACER says.
tracer=${ZEMB_LAUNCH_TRACER:-"$(dirname "$play")/../sound-trace/sound-trace"}

# shellcheck source=launch-common.sh
. "$source_dir/tests/player/launch-common.sh"
# shellcheck source=private-pipewire-server.sh
. "$source_dir/tests/player/private-pipewire-server.sh"

for program in "$play" "$tracer"; do
    [ -x "$program" ] || fail "$program is not built"
done
tools=(pactl parec ffmpeg python3)
if [ "$program_kind" = gui ]; then
    [ -f "$configuration" ] || fail "the test configuration ($configuration) is missing"
    tools+=(xvfb-run Xvfb)
fi
need_launch_tools "${tools[@]}"
through_pipewire=0
case $server in pipewire | pipewire-on-demand) through_pipewire=1 ;; esac
if [ "$through_pipewire" = 1 ]; then
    missing=$(pipewire_tools_missing) && skip "$missing is missing, so no PipeWire server can be started here"
else
    command -v pulseaudio >/dev/null || skip "pulseaudio is missing, so this test cannot run here"
fi

movie="$media_dir/$movie_name"
make_launch_media "$source_dir" "$media_dir" "$movie_name"

# The common cleanup ends the recorder, the load and the server, and keeps
# the test's own status where one of them has already gone (the server
# ended with the other children before its own kill came). PipeWire's
# server leaves first, with its whole process group.
start_launch_work
launch_before_cleanup() {
    if [ "$through_pipewire" = 1 ]; then stop_private_pipewire_server; fi
    return 0
}

load=${ZEMB_LAUNCH_LOAD:-0}
if [ "$through_pipewire" = 1 ]; then
    on_demand=
    [ "$server" = pipewire-on-demand ] && on_demand=on-demand
    # Beside other work its log (at level 3) tells the cycles its
    # PulseAudio service itself came late for from a stream the player let
    # run dry (see measure-end.py).
    [ "$load" != 0 ] && export PIPEWIRE_DEBUG=3
    start_private_pipewire_server "$work" $on_demand || fail "the PipeWire server did not start"
    unset PIPEWIRE_DEBUG
else
    start_private_sound_server "$work" || fail "the PulseAudio server did not start"
fi

whole=()
if [ "$load" != 0 ]; then
    start_launch_load "${ZEMB_LAUNCH_LOAD_KIND:-build}" "$load" "$source_dir"
    whole=(--whole)
    [ "$through_pipewire" = 1 ] && whole+=(--server-log "$work/server.log")
fi

parec -d zemb.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=100 >"$work/monitor.raw" &
recorder_pid=$!
launch_pids+=("$recorder_pid")
recording_flows() { [ "$(stat -c %s "$work/monitor.raw")" -ge 44100 ]; }
eventually recording_flows || fail "parec does not record"

if [ "$program_kind" = gui ]; then
    # In a folder of its own, where it writes its log file.
    mkdir "$work/player-home"
    player=$(realpath "$play")
    configuration=$(realpath "$configuration")
    movie=$(realpath "$movie")
    (cd "$work/player-home" && HOME="$work/player-home" xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        "$launcher" "$player" --plain "$configuration" "$movie") >"$work/play.log" 2>"$work/play-errors.log" || {
        cat "$work/play.log" "$work/play-errors.log" >&2
        fail "the player did not play the movie to its end"
    }
    cat "$work/play.log"
    grep -q "stopped at the end" "$work/play.log" || fail "the player did not stop at the movie's end"
    # A note on the sound (its output not opened, its track not read) is a
    # box the program prints.
    if grep -q "^box .*sound" "$work/play.log"; then
        cat "$work/play-errors.log" >&2
        fail "the movie played without sound"
    fi
    # What the sound writer logged (its fill, and when it came back late),
    # which tells a late writer from a fault where the end breaks.
    writer_log() { grep -h "sound writer" "$work/player-home/application.log" 2>/dev/null || true; }
    sound_log="$work/player-home/application.log"
else
    "$launcher" "$play" --no-video "$movie" >"$work/play.log" 2>"$work/play-errors.log" || {
        cat "$work/play.log" "$work/play-errors.log" >&2
        fail "the player did not play the movie to its end"
    }
    cat "$work/play.log"
    grep -q "with sound" "$work/play.log" || { cat "$work/play-errors.log" >&2; fail "the movie opened without sound"; }
    sound_log="$work/play-errors.log"
fi
# Which server the writer found, and the fragments it asked for by it
# (through the OSS device: its own stream's are the server's requests).
if [ "$through_pipewire" = 1 ]; then
    grep -qE "Sound on the sound server's stream \(PipeWire\)|Sound on .*\(PipeWire\): .*fragments of 23 ms" "$sound_log" || {
        grep -h "Sound on\|sound server" "$sound_log" >&2 || true
        fail "the sound writer did not know it feeds PipeWire"
    }
fi

# What the server still held has reached the monitor once the recording has
# grown by half a second more.
played_bytes=$(stat -c %s "$work/monitor.raw")
grown() { [ "$(stat -c %s "$work/monitor.raw")" -ge $((played_bytes + 88200)) ]; }
eventually grown || fail "the recording stopped growing"
kill "$recorder_pid"
wait "$recorder_pid" 2>/dev/null || true
launch_forget "$recorder_pid"

ffmpeg -v error -nostdin -i "$movie" -map 0:a:0 -f s16le -ac 2 -ar 44100 "$work/reference.raw"
"$tracer" "$work/monitor.raw" "$work/reference.raw" >"$work/trace.txt"
python3 "$source_dir/tests/player/measure-end.py" "${whole[@]}" "$work/reference.raw" "$work/trace.txt" || {
    if declare -F writer_log >/dev/null; then writer_log >&2; fi
    fail "the end of the movie's sound was not heard"
}
echo "ok"

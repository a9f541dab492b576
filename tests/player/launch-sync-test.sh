#!/usr/bin/env bash
# Picture and sound in step through a sound server, as a user of the
# launcher sees and hears them:
#
#   tests/player/launch-sync-test.sh ZEMB_PLAY SYNC_PROBE SOURCE_DIR MEDIA_DIR [MOVIE [OPTION...]]
#
# Starts a PulseAudio server of its own (private-sound-server.sh) and an X
# server of its own, and plays tests/fixtures' sync-22s.avi or MOVIE, one of
# its kind (a white flash and a click at 0.48 s of every second over a
# quiet tone; the grey level between flashes tells the second), with
# ZEMB_PLAY --commands and the OPTIONs (such as --seek 50) through
# scripts/launch-player.sh. SYNC_PROBE reads the middle of the window back
# from the screen about every millisecond and drives the player: it opens
# (and starts where the options say), is dragged to a quarter of the movie,
# fast forwards and plays again, then pauses for 1.5 s and resumes. Meanwhile the sink's monitor is recorded,
# each piece stamped when it arrives: the sink mixes a block as long as its
# latency (which pactl reports while the movie plays, and the blocks are
# checked against) when the block's first sample is due and hands it to
# the monitor at once, so the first sample of a block is heard as it
# arrives and the others follow at the rate. measure-sync.py then finds, for each
# flash on the screen, its click in the recording (where ffmpeg's decode of
# the movie puts it relative to the flash's picture) and checks that it is
# heard at most 45 ms before and 60 ms after the picture, after each of the
# four ways playing began (loaded, each flash within 100 ms and their median
# so), and that the movie's quiet tone does not break off while it plays.
#
# With ZEMB_LAUNCH_CHECK=pause it plays pause-noise-12s.avi or MOVIE, one of
# its kind (pictures that show their number, a tone that never goes quiet
# under noise that tells each moment), pauses it for 2 s (or
# ZEMB_LAUNCH_PAUSE_MS), resumes and stops
# it, and measure-pause.py checks that the sound ends within 150 ms of the
# pause and of the stop, that the picture stands where the sound stopped,
# that the resume is heard within 150 ms and goes on where the sound stopped
# (within 10 ms), and that the pictures after it go on from the one that
# stood, the first within 10 ms of its sound. The pause must hold the
# player's stream on the server, not end it: one stream plays from the open
# to the stop (so with the continuity check).
#
# With ZEMB_LAUNCH_CHECK=volume it plays the same movie, turns the volume
# down to 30 % after 2.5 s, and measure-volume.py checks that the change is
# heard within 150 ms and that the sound goes on without a break, a skip or
# a repeat.
#
# With ZEMB_LAUNCH_CHECK=continuity it plays the same movie through what a
# user does with its sound: volume changes, a drag of the volume control,
# a pause and its resume, a click on the bar and the stop; tools/sound-trace
# finds each 10 ms of the recording in ffmpeg's decode, and
# measure-continuity.py checks that the movie's sound was heard whole and
# once (nothing skipped or heard twice over 5 ms, no silence but a pause's),
# that the resume and the click on the bar go on from the right sample,
# that each change is heard in time and that the pictures keep to the
# sound.
#
# ZEMB_LAUNCH_SINK=rewinding gives the server's null sink its rewinds (as
# PulseAudio's sinks on sound cards have: a stream that is emptied, held,
# runs dry or starts mixes again from its new sound); by default it has
# none, which the timeline of the sync check needs. ZEMB_LAUNCH_LOAD=N
# keeps N encodes (ffmpeg, one thread each: real work, with its memory
# traffic, not busy loops) running beside the player (a machine loaded to
# twice its cores: ZEMB_LAUNCH_LOAD=twice; once: cores), or N compiler jobs
# on the player's sources with ZEMB_LAUNCH_LOAD_KIND=build (a build, the
# commonest heavy work on a developer's desktop). ZEMB_LAUNCH_SERVER_REALTIME=1
# runs the server at realtime priority, as desktops run it. The player runs
# with the rights a desktop user has, whoever runs the test: no realtime
# priority and no lower niceness allowed (prlimit), and no session bus.
#
# ZEMB_SYNC_KEEP=DIR keeps the recordings there. Exits 0 when every check
# holds, 1 when one fails (a sound or X server that does not start too), 77
# (skipped) where a tool it needs is missing.
set -euo pipefail

play=${1:?zemb-play program}
probe=${2:?sync-probe program}
source_dir=${3:?source folder}
media_dir=${4:?media folder}
check=${ZEMB_LAUNCH_CHECK:-sync}
default_movie=sync-22s.avi
[ "$check" != sync ] && default_movie=pause-noise-12s.avi
sink=${ZEMB_LAUNCH_SINK:-plain}
movie_name=${5:-$default_movie}
options=("${@:6}")
launcher="$source_dir/scripts/launch-player.sh"
# tools/sound-trace, beside the probe's folder: where the recording lies in
# the movie's sound.
tracer="$(dirname "$probe")/../sound-trace/sound-trace"

# shellcheck source=launch-common.sh
. "$source_dir/tests/player/launch-common.sh"

for program in "$play" "$probe"; do
    [ -x "$program" ] || fail "$program is not built"
done
need_launch_tools pulseaudio pactl parec ffmpeg python3 Xvfb

movie="$media_dir/$movie_name"
make_launch_media "$source_dir" "$media_dir" "$movie_name"

start_launch_work
# A failed run shows what the sound writer logged: its fill, and when it
# came back late (a late writer, or a fault in what it wrote).
through_pipewire=0
launch_before_cleanup() {
    # PipeWire's server leaves first, with its whole process group.
    if [ "$through_pipewire" = 1 ]; then stop_private_pipewire_server; fi
    if [ "$launch_status" -ne 0 ] && [ "$launch_status" -ne 77 ] && [ -f "$work/play-errors.log" ]; then
        grep -h "sound writer" "$work/play-errors.log" >&2 || true
    fi
}
launch_after_cleanup() {
    if [ -n "${ZEMB_SYNC_KEEP:-}" ]; then
        mkdir -p "$ZEMB_SYNC_KEEP"
        cp "$work"/*.raw "$work"/*.txt "$work"/*.log "$ZEMB_SYNC_KEEP"/ 2>/dev/null || true
    fi
}

# A sink that never mixes again what it has mixed (no rewinds): its monitor
# then hands out one steady stream, each block when its first sample is
# due, which is what puts the recording on the clock. ZEMB_LAUNCH_SERVER=
# pipewire plays through PipeWire's PulseAudio service instead (its null
# sink never rewinds), recorded in 10 ms blocks: it hands the monitor out
# in blocks of the latency asked, stamped as they arrive.
record_latency=100
if [ "${ZEMB_LAUNCH_SERVER:-pulseaudio}" = pipewire ]; then
    # shellcheck source=private-pipewire-server.sh
    . "$source_dir/tests/player/private-pipewire-server.sh"
    missing=$(pipewire_tools_missing) && skip "$missing is missing, so no PipeWire server can be started here"
    through_pipewire=1
    start_private_pipewire_server "$work" || fail "the PipeWire server did not start"
    record_latency=10
else
    sink_options=(norewinds=1)
    [ "$sink" = rewinding ] && sink_options=()
    start_private_sound_server "$work" "${sink_options[@]}" || fail "the PulseAudio server did not start"
fi

# The player plays through its own stream on the server, where every
# command is held to 150 ms whatever the load. ZEMB_LAUNCH_DEVICE=oss plays
# through the OSS device and the server's OSS library instead
# (ZEMB_AUDIO_DEVICE=oss:), where a command waits for the sound the writer
# keeps ahead (measure-sync.py's busy_command_ms).
if [ "${ZEMB_LAUNCH_DEVICE:-}" = oss ]; then export ZEMB_AUDIO_DEVICE=oss:; fi

start_private_x_server

# The recorder asks for more latency than the player's stream does, so the
# sink runs at the latency the player alone would give it.
parec -d zemb.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=$record_latency |
    "$probe" record "$work/monitor.raw" "$work/monitor-times.txt" &
recorder_pid=$!
launch_pids+=("$recorder_pid")
recording_flows() { [ "$(stat -c %s "$work/monitor.raw")" -ge 44100 ]; }
eventually recording_flows || fail "parec does not record"

# The sink's latency while the movie plays, and the server's streams (their
# indexes) that play into it.
(
    while :; do
        pactl list sinks | sed -n 's/^[[:space:]]*Latency: \([0-9]*\) usec, configured \([0-9]*\) usec/\1 \2/p'
        pactl list sink-inputs short | awk '{ print $1 }' >>"$work/streams.txt"
        sleep 0.1
    done
) >"$work/sink-latency.txt" 2>/dev/null &
sampler_pid=$!
launch_pids+=("$sampler_pid")

load=${ZEMB_LAUNCH_LOAD:-0}
start_launch_load "${ZEMB_LAUNCH_LOAD_KIND:-encodes}" "$load" "$source_dir"
# The player as a user starts it: no realtime priority, no lower niceness.
runner=()
command -v prlimit >/dev/null && runner=(prlimit --rtprio=0 --nice=0 --)

# Each command comes 300 ms after a flash, once its click has been heard
# (a seek drops what the device still holds). The seek lands on no flash in
# a movie of key pictures only either (frame 143, 5.72 s): the picture it
# shows while paused is on the screen before the sound can start.
script="flashes 3; wait 300; send seek 26; flashes 2; wait 300; send ff; advance 3; send play; flashes 2; wait 300;"
script+=" send pause; wait 1500; send play; flashes 2; wait 300"
# ZEMB_LAUNCH_TRICK=0 leaves fast forward out (packed movies, where it mostly
# stops on a flash: the first picture of a start still comes 10-45 ms
# before its sound, the server's latency missing from the delay its OSS
# library tells at first).
[ "${ZEMB_LAUNCH_TRICK:-1}" = 0 ] &&
    script="flashes 3; wait 300; send seek 26; flashes 2; wait 300; send pause; wait 1500; send play; flashes 2; wait 300"
# The pause check: two seconds played, two paused, one and a half after the
# resume, then the stop and time for its sound to end.
# ZEMB_LAUNCH_PAUSE_MS sets the pause's length (a short one: Play pressed
# before the paused stream was held on the server).
[ "$check" = pause ] &&
    script="wait 2500; send pause; wait ${ZEMB_LAUNCH_PAUSE_MS:-2000}; send play; wait 1500; send stop; wait 1000"
# The volume check: two and a half seconds played, then the volume turned
# down to 30 % and a second and a half played at it.
[ "$check" = volume ] && script="wait 2500; send volume 30; wait 1500; send stop; wait 1000"
# The continuity check: what a user does with the sound of a movie. Two
# volume changes, a drag of the volume control (eight changes 50 ms apart,
# as the slider sends them), a pause and its resume, a click on the bar,
# then the stop.
drag="send volume 90; wait 50; send volume 80; wait 50; send volume 70; wait 50; send volume 60; wait 50;"
drag+=" send volume 50; wait 50; send volume 40; wait 50; send volume 30; wait 50; send volume 20"
[ "$check" = continuity ] &&
    script="wait 2000; send volume 30; wait 700; send volume 100; wait 700; $drag; wait 700; send volume 100; wait 500;
 send pause; wait 1500; send play; wait 1000; send seek 75; wait 1500; send stop; wait 1000"
"$probe" watch "$work/screen.txt" "$script" -- "${runner[@]}" "$launcher" "$play" "${options[@]}" --commands "$movie" \
    >"$work/play.log" 2>"$work/play-errors.log" || {
    cat "$work/play.log" "$work/play-errors.log" >&2
    fail "the player did not go through the script"
}
cat "$work/play.log"
grep -q "with sound" "$work/play.log" || { cat "$work/play-errors.log" >&2; fail "the movie opened without sound"; }
kill "$sampler_pid"
launch_forget "$sampler_pid"

# What the server still held has reached the monitor once the recording has
# grown by half a second more.
played_bytes=$(stat -c %s "$work/monitor.raw")
grown() { [ "$(stat -c %s "$work/monitor.raw")" -ge $((played_bytes + 88200)) ]; }
eventually grown || fail "the recording stopped growing"
kill "$recorder_pid"
wait "$recorder_pid" 2>/dev/null || true
launch_forget "$recorder_pid"

ffmpeg -v error -nostdin -i "$movie" -map 0:a:0 -f s16le -ac 2 -ar 44100 "$work/reference.raw"
# Where each picture belongs against that decode: ffprobe's times of the
# pictures, in order.
ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$movie" | sort -g >"$work/frames.txt"
# An idle case on a machine that others keep busy: where the sound writer
# found it busy (it kept more than its idle 100 ms in the device), a command
# is heard within that fill, as on a loaded machine, and the checks take
# the loaded bounds. The writer's own evidence decides, so a case on an
# idle machine keeps the idle bounds; a case run beside the load it makes
# takes the busy ones.
writer_found_busy() {
    [ -f "$work/play-errors.log" ] &&
        grep -hoE "The sound writer (keeps|starts with) [0-9]+ ms" "$work/play-errors.log" |
        grep -oE "[0-9]+ ms" | awk '$1 > 100 { found = 1 } END { exit !found }'
}
# Under the heaviest load the writer keeps more than its busy fill: a
# command is heard within that, and the checks take it as their bound.
ZEMB_WRITER_FILL_MS=$( (grep -hoE "The sound writer (keeps|starts with) [0-9]+ ms" "$work/play-errors.log" 2>/dev/null || true) |
    grep -oE "[0-9]+" | sort -n | tail -1)
export ZEMB_WRITER_FILL_MS=${ZEMB_WRITER_FILL_MS:-0}
busy=()
if [ "$load" != 0 ]; then
    busy=(--busy)
elif writer_found_busy; then
    echo "The sound writer found the machine busy: the busy bounds hold" >&2
    grep -h "sound writer" "$work/play-errors.log" >&2 || true
    busy=(--busy)
fi
if [ "$check" = volume ]; then
    python3 "$source_dir/tests/player/measure-volume.py" "${busy[@]}" "$work/screen.txt" "$work/monitor.raw" \
        "$work/monitor-times.txt" "$work/reference.raw" ||
        fail "the volume change was heard late, or the sound broke off, skipped or was heard twice"
    echo "ok"
    exit 0
fi
# Paused, the player's stream is held, not ended: the resume goes on in the
# same stream (a new one starts late on a sink with rewinds and loses some
# of its first sound), and so does a seek. One stream from the open to the
# end of the commands.
if [ "$check" = pause ] || [ "$check" = continuity ]; then
    streams=$(sort -u "$work/streams.txt" 2>/dev/null | wc -l)
    echo "the player's streams on the server: $streams"
    [ "$streams" = 1 ] || fail "the pause or the seek ended the player's stream on the server ($streams streams)"
fi
if [ "$check" = continuity ]; then
    "$tracer" "$work/monitor.raw" "$work/reference.raw" >"$work/trace.txt"
    loaded=()
    [ "$load" != 0 ] || [ ${#busy[@]} -gt 0 ] && loaded=(--loaded)
    python3 "$source_dir/tests/player/measure-continuity.py" "${loaded[@]}" "$work/screen.txt" "$work/monitor.raw" \
        "$work/monitor-times.txt" "$work/reference.raw" "$work/trace.txt" "$work/frames.txt" ||
        fail "the movie's sound was not heard whole and once, or not in step with the pictures"
    echo "ok"
    exit 0
fi
if [ "$check" = pause ]; then
    # Where each 10 ms of the recording lies in the movie's sound: where the
    # sound before the pause is, wherever play started or a seek landed.
    "$tracer" "$work/monitor.raw" "$work/reference.raw" >"$work/trace.txt"
    server_kind=()
    [ "$through_pipewire" = 1 ] && server_kind=(--pipewire)
    python3 "$source_dir/tests/player/measure-pause.py" "${busy[@]}" "${server_kind[@]}" "$work/screen.txt" "$work/monitor.raw" \
        "$work/monitor-times.txt" "$work/reference.raw" "$work/frames.txt" "$work/trace.txt" ||
        fail "the sound outlasted a pause or a stop, the resume did not go on where it stopped, or pictures were skipped"
    echo "ok"
    exit 0
fi
loaded=()
[ "$load" != 0 ] || [ ${#busy[@]} -gt 0 ] && loaded=(--loaded)
python3 "$source_dir/tests/player/measure-sync.py" "${loaded[@]}" "$work/screen.txt" "$work/monitor.raw" \
    "$work/monitor-times.txt" "$work/sink-latency.txt" "$work/reference.raw" ||
    fail "picture and sound were not in step"
echo "ok"

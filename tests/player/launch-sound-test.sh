#!/usr/bin/env bash
# A movie's sound through the launcher run.sh uses, into a sound server, the
# way a desktop without /dev/dsp hears it:
#
#   tests/player/launch-sound-test.sh ZEMB_PLAY SOURCE_DIR MEDIA_DIR
#
# Starts a PulseAudio server of its own (a private runtime folder and HOME,
# a null sink, no session bus), records the sink's monitor with parec while
# scripts/launch-player.sh runs ZEMB_PLAY --no-video on a movie with a tone
# on each channel, and compares the recording with ffmpeg's decode of the
# movie's sound (compare-tones.py). Then, with no server to reach, the same
# launch plays the movie silently and says once why there is no sound.
#
# Exits 0 when every check holds, 1 when one fails, 77 (skipped) where the
# server cannot start.
set -euo pipefail

play=${1:?zemb-play program}
source_dir=${2:?source folder}
media_dir=${3:?media folder}
launcher="$source_dir/scripts/launch-player.sh"

skip() { echo "skip: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in pulseaudio pactl parec ffmpeg python3; do
    command -v "$tool" >/dev/null || skip "$tool is missing, so no sound server can be started here"
done
# There the launcher rightly plays on the device, not through a server, and
# the tests keep away from real sound devices.
[ -e /dev/dsp ] && skip "this machine has an OSS device (/dev/dsp), which the launcher would play on"

movie="$media_dir/tones-3s.avi"
bash "$source_dir/tests/fixtures/make-player-media.sh" "$media_dir" tones-3s.avi

work=$(mktemp -d)
server_pid=
recorder_pid=
cleanup() {
    [ -n "$recorder_pid" ] && kill "$recorder_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# shellcheck source=private-sound-server.sh
. "$source_dir/tests/player/private-sound-server.sh"
start_private_sound_server "$work" || skip "the PulseAudio server does not start here"

recording="$work/recording.raw"
parec -d zemb.monitor --raw --format=s16le --rate=44100 --channels=2 >"$recording" &
recorder_pid=$!
# The monitor's first fraction of a second after parec connects never
# reaches the file: play only once the silence before the movie arrives.
recording_flows() { [ "$(stat -c %s "$recording")" -ge 44100 ]; }
eventually recording_flows || fail "parec does not record"

"$launcher" "$play" --no-video "$movie" >"$work/play.out" 2>"$work/play.err" || {
    cat "$work/play.out" "$work/play.err" >&2
    fail "zemb-play did not play the movie through the launcher"
}
cat "$work/play.out"
grep -q "with sound" "$work/play.out" || { cat "$work/play.err" >&2; fail "the movie opened without sound"; }
# Whatever the server still held has played once the recording has grown
# by a second past the end.
played_bytes=$(stat -c %s "$recording")
grown() { [ "$(stat -c %s "$recording")" -ge $((played_bytes + 176400)) ]; }
eventually grown || fail "the recording stopped growing"
kill "$recorder_pid"
wait "$recorder_pid" 2>/dev/null || true
recorder_pid=

ffmpeg -v error -nostdin -i "$movie" -map 0:a:0 -f s16le -ac 2 -ar 44100 "$work/reference.raw"
python3 "$source_dir/tests/player/compare-tones.py" "$work/reference.raw" "$recording" ||
    fail "the recording does not hold the movie's sound"

echo "== no server to reach"
# The last second is enough to show it.
PULSE_SERVER="unix:$work/runtime/nobody-here" "$launcher" "$play" --no-video --seek 60 "$movie" \
    >"$work/silent.out" 2>"$work/silent.err" || {
    cat "$work/silent.out" "$work/silent.err" >&2
    fail "without a server the movie did not play"
}
cat "$work/silent.out"
grep -q "without sound" "$work/silent.out" || fail "without a server the movie still opened with sound"
# zemb-play also copies the log to standard error ("log: ..."): the line the
# user sees is the program's own.
told=$(grep -c "^zemb-play: No sound: /dev/dsp cannot be opened: .*The movie plays without sound\.$" \
    "$work/silent.err" || true)
[ "$told" = 1 ] || { cat "$work/silent.err" >&2; fail "the missing sound was told $told times, not once"; }
echo "ok"

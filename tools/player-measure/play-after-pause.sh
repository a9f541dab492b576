#!/usr/bin/env bash
# The GUI's Play pressed 100, 200 and 300 ms after its Pause: when the sound
# is heard again, on a sound server and an X server of its own.
#
#   tools/player-measure/play-after-pause.sh BUILD_DIR [ROUNDS [LOAD]]
#
# BUILD_DIR holds tools/player-measure/player-measure (any build of the
# player, to compare two). Plays tests/fixtures' pause-noise-12s.avi (made
# in BUILD_DIR/player-media where missing) through scripts/launch-player.sh
# with player-measure's --play-after-pause, ROUNDS tries (default 3) of each
# delay. LOAD jobs run beside it (a number, `cores` or `twice`; default 0):
# ffmpeg encodes, or compiler jobs with ZEMB_LAUNCH_LOAD_KIND=build.
# ZEMB_LAUNCH_SERVER_REALTIME=1 runs the server at realtime priority.
set -euo pipefail

build=$(cd "${1:?build folder}" && pwd)
rounds=${2:-3}
load=${3:-0}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
measure="$build/tools/player-measure/player-measure"
[ -x "$measure" ] || { echo "$measure is not built" >&2; exit 1; }

# shellcheck source=../../tests/player/launch-common.sh
. "$source_dir/tests/player/launch-common.sh"
need_launch_tools pulseaudio pactl parec ffmpeg Xvfb

media="$build/player-media"
mkdir -p "$media"
make_launch_media "$source_dir" "$media" pause-noise-12s.avi

start_launch_work
# No rewinds: the monitor hands out each block as it is due, which puts the
# recording on the clock.
start_private_sound_server "$work" norewinds=1 || fail "the PulseAudio server did not start"
start_private_x_server
start_launch_load "${ZEMB_LAUNCH_LOAD_KIND:-encodes}" "$load" "$source_dir"
runner=()
command -v prlimit >/dev/null && runner=(prlimit --rtprio=0 --nice=0 --)
echo "load: $load ${ZEMB_LAUNCH_LOAD_KIND:-encodes}, $(nproc) processors, build $build"
"${runner[@]}" "$source_dir/scripts/launch-player.sh" "$measure" "$media/pause-noise-12s.avi" \
    --play-after-pause "$rounds" 2>"$work/errors.log" || {
    cat "$work/errors.log" >&2
    fail "the measure did not run through"
}

#!/usr/bin/env bash
# The player at rest while paused and while stopped, as a laptop's user
# wants it: no thread of it waking more than a few times a second, and its
# sound server's stream held so that the sink goes idle and suspends.
#
#   tests/player/launch-rest-test.sh ZEMB_PLAY SOURCE_DIR MEDIA_DIR [MOVIE]
#
# Starts a PulseAudio server of its own (private-sound-server.sh) with
# module-suspend-on-idle (a sink idle for a second suspends), plays
# pause-noise-12s.avi or MOVIE with ZEMB_PLAY --no-video --commands through
# scripts/launch-player.sh, and counts the context switches of all the
# player's threads (/proc/PID/task/*/status) and its processor time over
# 5 s of play, 5 s paused (from 2 s after the pause) and 5 s stopped (from
# 2 s after the stop). Fails where paused or stopped it woke more than 20
# times a second, or the sink did not suspend while it was paused; prints
# what it counted.
#
# Exits 0 when every check holds, 1 when one fails, 77 (skipped) where a
# tool it needs is missing.
set -euo pipefail

play=${1:?zemb-play program}
source_dir=${2:?source folder}
media_dir=${3:?media folder}
movie_name=${4:-pause-noise-12s.avi}
launcher="$source_dir/scripts/launch-player.sh"
most_per_second=20

# shellcheck source=launch-common.sh
. "$source_dir/tests/player/launch-common.sh"

[ -x "$play" ] || fail "$play is not built"
need_launch_tools pulseaudio pactl ffmpeg

movie="$media_dir/$movie_name"
make_launch_media "$source_dir" "$media_dir" "$movie_name"

start_launch_work
# The end of its commands first: the player then ends as after a quit.
launch_before_cleanup() { exec 4>&- 2>/dev/null || true; }

start_private_sound_server "$work" || fail "the PulseAudio server did not start"
pactl load-module module-suspend-on-idle timeout=1 >/dev/null || fail "module-suspend-on-idle does not load"

sink_state() { pactl list sinks short | awk '$2 == "zemb" { print $NF }'; }
# Context switches (wake-ups) of all the player's threads, and its
# processor time in clock ticks.
wakeups() {
    local total=0 file
    for file in /proc/"$player_pid"/task/*/status; do
        total=$((total + $(awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "$file" 2>/dev/null || echo 0)))
    done
    echo "$total"
}
ticks() { awk '{ print $14 + $15 }' /proc/"$player_pid"/stat; }
# Counts over 5 s; prints "WAKEUPS_PER_SECOND PERCENT_OF_A_CORE".
count_rest() {
    local w0 t0 w1 t1 hz
    hz=$(getconf CLK_TCK)
    w0=$(wakeups)
    t0=$(ticks)
    sleep 5
    w1=$(wakeups)
    t1=$(ticks)
    awk -v w=$((w1 - w0)) -v t=$((t1 - t0)) -v hz="$hz" 'BEGIN { printf "%.1f %.2f\n", w / 5, 100 * t / hz / 5 }'
}
said() { grep -q "^$1 at" "$work/play.log"; }

mkfifo "$work/commands"
"$launcher" "$play" --no-video --commands "$movie" <"$work/commands" >"$work/play.log" 2>"$work/play-errors.log" &
player_pid=$!
launch_pids+=("$player_pid")
exec 4>"$work/commands"
running() { [ "$(sink_state)" = RUNNING ] && pactl list sink-inputs short | grep -q .; }
eventually running || { cat "$work/play.log" "$work/play-errors.log" >&2; fail "the movie's sound did not reach the server"; }

read -r playing_rate playing_cpu < <(count_rest)
echo "playing: $playing_rate wake-ups a second, $playing_cpu % of a core"

echo pause >&4
eventually said pause || fail "the player did not pause"
sleep 2
read -r paused_rate paused_cpu < <(count_rest)
paused_sink=$(sink_state)
echo "paused: $paused_rate wake-ups a second, $paused_cpu % of a core; the sink $paused_sink"

echo play >&4
eventually said play || fail "the player did not play again"
eventually running || fail "the sound did not come back after the pause"
sleep 1
echo stop >&4
eventually said stop || fail "the player did not stop"
sleep 2
read -r stopped_rate stopped_cpu < <(count_rest)
stopped_sink=$(sink_state)
echo "stopped: $stopped_rate wake-ups a second, $stopped_cpu % of a core; the sink $stopped_sink"
echo quit >&4
exec 4>&-
wait "$player_pid" || fail "the player did not end well"
launch_forget "$player_pid"

status=0
for when in paused stopped; do
    rate_name=${when}_rate
    sink_name=${when}_sink
    if awk -v r="${!rate_name}" -v most="$most_per_second" 'BEGIN { exit !(r > most) }'; then
        echo "FAIL: $when, the player woke ${!rate_name} times a second (at most $most_per_second)" >&2
        status=1
    fi
    if [ "${!sink_name}" != SUSPENDED ]; then
        echo "FAIL: $when, the sink was ${!sink_name}, not suspended: the player's stream was not held" >&2
        status=1
    fi
done
[ "$status" = 0 ] && echo ok
exit "$status"

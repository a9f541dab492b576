#!/usr/bin/env bash
# Playback through the whole pipeline (tools/play-check), on an X server of
# its own when none is set (xvfb-run), with the sound on the paced device
# that plays into nothing (ZEMB_AUDIO_DEVICE=null:):
#
#   bench/media-play/play-bench.sh [BUILD_DIR]
#
# 1. A 60-second 320x240 movie at 25 pictures a second with MP3 sound: the
#    worst distance between a picture's time and the sound clock when the
#    picture went on show (aim: never more than 40 ms).
# 2. A 20-second movie without sound on the system clock: when it ends
#    against the time of its last picture (aim: within 1%).
# 3. Processor time of playing a 1280x720 movie at 25 pictures a second for
#    20 s with the X image renderer and the sound, against tavlon-decode
#    --pp 40 --format 5 decoding the same pictures (aim: under 1.3 times),
#    the best of three runs of each.
# The movies are made once into BUILD_DIR/bench/media-play.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
play="$build/tools/play-check/play-check"
decode="$build/tools/tavlon-decode/tavlon-decode"
for program in "$play" "$decode"; do
  [ -x "$program" ] || { echo "$0: build $(basename "$program") first ($program)" >&2; exit 2; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$build"
fi
export ZEMB_AUDIO_DEVICE=null:

out="$build/bench/media-play"
mkdir -p "$out"
common=(-hide_banner -loglevel error -nostdin -y -threads 1)
make_movie() {  # NAME SIZE SECONDS SOUND(yes/no)
  local movie="$out/$1" tmp="$out/.$1.tmp.avi"
  [ -s "$movie" ] && return 0
  local sound=(-an)
  [ "$4" = yes ] && sound=(-f lavfi -i "sine=frequency=440:sample_rate=44100" -c:a libmp3lame -ac 2 -b:a 128k)
  ffmpeg "${common[@]}" -f lavfi -i "testsrc2=size=$2:rate=25" "${sound[@]:0:4}" -t "$3" \
    -c:v mpeg4 -vtag ZB50 -g 25 -q:v 4 "${sound[@]:4}" -strict unofficial "$tmp"
  mv -f -- "$tmp" "$movie"
}
make_movie sync-60s.avi 320x240 60 yes
make_movie silent-20s.avi 320x240 20 no
make_movie hd-20s.avi 1280x720 20 yes

echo "== 60 s with sound on the paced device"
"$play" "$out/sync-60s.avi"
echo
echo "== 20 s without sound on the system clock"
"$play" "$out/silent-20s.avi"
echo
echo "== 1280x720, 25 pictures a second, 20 s: X image renderer and sound against tavlon-decode"
cpu_seconds() {  # processor seconds (user + system) of a command
  local TIMEFORMAT='%3U %3S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || { echo "$0: failed: $*" >&2; exit 1; }
  awk '{ printf "%.3f", $1 + $2 }' <<<"$t"
}
# The best of three runs each, alternating; the player's figure is the
# processor time of playing (play-check's own count, without its start-up).
player="" tool=""
for _ in 1 2 3; do
  report="$("$play" "$out/hd-20s.avi" --render singleBufferedRGBVideoRender)"
  t=$(awk '/^processor/ { print $2 }' <<<"$report")
  [ -z "$player" ] || awk -v a="$t" -v b="$player" 'BEGIN { exit !(a < b) }' && player=$t && best="$report"
  t=$(cpu_seconds "$decode" "$out/hd-20s.avi" /dev/null --pp 40 --format 5)
  [ -z "$tool" ] || awk -v a="$t" -v b="$tool" 'BEGIN { exit !(a < b) }' && tool=$t
done
echo "$best"
printf '%-12s %10s %10s %8s\n' movie player-s decode-s ratio
awk -v a="$player" -v b="$tool" 'BEGIN { printf "%-12s %10.3f %10.3f %8.2f\n", "hd-20s", a, b, a / b }'

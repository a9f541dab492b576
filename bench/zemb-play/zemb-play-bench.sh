#!/usr/bin/env bash
# The playback facade on a 1280x720 movie through tools/zemb-play, on an X
# server of its own when none is set (xvfb-run), with the sound on the paced
# device that plays into nothing (ZEMB_AUDIO_DEVICE=null:):
#
#   bench/zemb-play/zemb-play-bench.sh [BUILD_DIR] [ROUNDS]
#
# 1. The time from the facade's open to the first picture on screen, over
#    ROUNDS (default 5) opens of a 10-second 1280x720 movie with MP3 sound
#    (each played 1 s and stopped).
# 2. Playing it to the end: processor time as a share of one core, the
#    pictures shown and dropped and the worst distance from the clock.
# 3. Opening long movies (64x48 pictures, MP3 sound): an AVI of 200,000
#    pictures at 25 a second (2 h 13 min, an "idx1" of 8.1 MB) and a 2-hour
#    MP4 with B pictures (180,000 video samples): zemb-play's own figure for
#    the open itself, each of ROUNDS opens a process of its own, and beside
#    it ffprobe's whole process on the same file (start, open, streams, end).
#    Each reports its median.
# The movies are made once into BUILD_DIR/bench/zemb-play (the long ones
# take a few minutes).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
rounds="${2:-5}"
play="$build/tools/zemb-play/zemb-play"
[ -x "$play" ] || { echo "$0: build zemb-play first ($play)" >&2; exit 2; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "$0" "$build" "$rounds"
fi
export ZEMB_AUDIO_DEVICE=null:

out="$build/bench/zemb-play"
mkdir -p "$out"
movie="$out/hd-10s.avi"
if [ ! -s "$movie" ]; then
  ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 -f lavfi -i "testsrc2=size=1280x720:rate=25" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 10 -c:v mpeg4 -vtag ZB50 -g 25 -q:v 4 \
    -c:a libmp3lame -ac 2 -b:a 128k -strict unofficial "$out/.hd-10s.tmp.avi"
  mv -f -- "$out/.hd-10s.tmp.avi" "$movie"
fi

echo "== open to the first picture, 1280x720 with sound, $rounds rounds"
for _ in $(seq "$rounds"); do
  # --ff 1 plays one second, then the trick play runs quickly to the end.
  "$play" --ff 1 "$movie" 2>/dev/null | grep "open to first picture"
done
echo
echo "== 1280x720 with sound played to the end"
"$play" "$movie" 2>/dev/null | grep -v "^pp \|^dct"

# Tiny pictures and mono sound keep the files small and quick to make; the
# index and the sample tables are as long as any movie of that length.
# A key picture every second: --seek 100 plays only the last second.
long_movie() {
  local name="$1" tmp="$out/.$1.tmp.${1##*.}"
  [ -s "$out/$name" ] && return 0
  case "$name" in
    long-200k.avi)
      ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 -f lavfi -i "testsrc2=size=64x48:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100" -frames:v 200000 -t 8000 -c:v mpeg4 -vtag ZB50 \
        -g 25 -q:v 10 -c:a libmp3lame -ac 1 -b:a 32k -strict unofficial "$tmp" ;;
    long-2h.mp4)
      ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 -f lavfi -i "testsrc2=size=64x48:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 7200 -c:v mpeg4 -bf 2 -g 25 -q:v 10 \
        -c:a libmp3lame -ac 1 -b:a 32k -f mp4 "$tmp" ;;
  esac
  mv -f -- "$tmp" "$out/$name"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for name in long-200k.avi long-2h.mp4; do
  long_movie "$name"
  echo
  echo "== opening $name, $rounds rounds (milliseconds)"
  opens=()
  for _ in $(seq "$rounds"); do
    opens+=("$("$play" --seek 100 "$out/$name" 2>/dev/null | sed -n 's/.*(the open itself \([0-9.]*\) ms).*/\1/p')")
  done
  probes=()
  for _ in $(seq "$rounds"); do
    start=$EPOCHREALTIME
    ffprobe -v error -show_streams "$out/$name" >/dev/null
    probes+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
  done
  echo "zemb-play, the open itself: ${opens[*]}; median $(printf '%s\n' "${opens[@]}" | median)"
  echo "ffprobe -show_streams, whole process: ${probes[*]}; median $(printf '%s\n' "${probes[@]}" | median)"
done

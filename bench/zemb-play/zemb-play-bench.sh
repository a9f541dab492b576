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
# The movie is made once into BUILD_DIR/bench/zemb-play.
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

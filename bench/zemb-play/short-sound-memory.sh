#!/usr/bin/env bash
# Resident memory of a movie whose sound ends long before its pictures,
# against the same pictures without sound, played to the end through
# tools/zemb-play with the pictures decoded into memory (--no-video) and the
# sound on the paced device that plays into nothing:
#
#   bench/zemb-play/short-sound-memory.sh [BUILD_DIR]
#
# The movies are 30 s of 640x480 pictures at about 5 Mbit/s; two carry 2 s
# of MP3 sound at their start: as ffmpeg interleaves by default (its last
# sound chunks are written about 18 s after their time, so the pictures up
# to there must wait in memory while the sound is read) and interleaved
# strictly (-max_interleave_delta 0). The peak resident size (GNU time's
# %M) of each run is printed with its difference to the movie without
# sound. The movies are made once into BUILD_DIR/bench/zemb-play.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
play="$build/tools/zemb-play/zemb-play"
[ -x "$play" ] || { echo "$0: build zemb-play first ($play)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "$0: needs GNU time (/usr/bin/time)" >&2; exit 2; }
export ZEMB_AUDIO_DEVICE=null:

out="$build/bench/zemb-play"
mkdir -p "$out"
common=(-hide_banner -loglevel error -nostdin -y -threads 1)
pictures=(-f lavfi -i "testsrc2=size=640x480:rate=25:duration=30")
video=(-c:v mpeg4 -vtag ZB50 -g 25 -b:v 5M -maxrate 5M -bufsize 2M -strict unofficial)
sound=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=2")
short="$out/short-sound-30s.avi"
strict="$out/short-sound-strict-30s.avi"
silent="$out/silent-30s.avi"
if [ ! -s "$short" ]; then
  ffmpeg "${common[@]}" "${pictures[@]}" "${sound[@]}" "${video[@]}" -c:a libmp3lame -ac 2 -b:a 128k \
    "$out/.short.tmp.avi"
  mv -f -- "$out/.short.tmp.avi" "$short"
fi
if [ ! -s "$strict" ]; then
  ffmpeg "${common[@]}" "${pictures[@]}" "${sound[@]}" "${video[@]}" -c:a libmp3lame -ac 2 -b:a 128k \
    -max_interleave_delta 0 "$out/.strict.tmp.avi"
  mv -f -- "$out/.strict.tmp.avi" "$strict"
fi
if [ ! -s "$silent" ]; then
  ffmpeg "${common[@]}" "${pictures[@]}" "${video[@]}" -an "$out/.silent.tmp.avi"
  mv -f -- "$out/.silent.tmp.avi" "$silent"
fi

peak() {
  local report="$out/.time.txt"
  /usr/bin/time -f "%M" -o "$report" "$play" --no-video "$1" >"$out/.play.txt" 2>/dev/null
  grep -E "^(frames shown|frames skipped|seconds played|first failure)" "$out/.play.txt" | sed 's/^/    /' >&2 || true
  cat "$report"
}

without=$(peak "$silent")
echo "peak resident without sound:                  $without KB"
with=$(peak "$short")
echo "with 2 s of sound, ffmpeg's interleaving:     $with KB ($((with - without)) KB more)"
with=$(peak "$strict")
echo "with 2 s of sound, interleaved strictly:      $with KB ($((with - without)) KB more)"

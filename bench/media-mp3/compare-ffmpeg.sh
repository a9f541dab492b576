#!/usr/bin/env bash
# MP3 decoding speed of the player's sound decoder against ffmpeg's, on a
# movie with 10 minutes of 128 kbit/s stereo MP3 sound (two independent
# pink noises, so neither channel is trivial) beside 1 picture a second:
#
#   bench/media-mp3/compare-ffmpeg.sh [BUILD_DIR] [ROUNDS]
#
# Both sides run as whole processes on one thread: media-mp3-bench (the AVI
# chain, the sync layer and AudioDecoderContext, one pass per process)
# against ffmpeg -threads 1 -c:a mp3 -i MOVIE -vn -f null -. Each time is
# the processor time (user + system) of the process, the best of ROUNDS runs
# (default 5), the runs of both sides alternating. The ratio is our time over
# ffmpeg's: below 1 the player's decoder is faster.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
rounds="${2:-5}"

bench="$build/bench/media-mp3/media-mp3-bench"
[ -x "$bench" ] || { echo "$0: build media-mp3-bench first ($bench)" >&2; exit 2; }
movie="$build/bench/media-mp3/mp3-10min-128k.avi"
if [ ! -s "$movie" ]; then
  tmp="$movie.tmp.avi"
  ffmpeg -hide_banner -loglevel error -nostdin -y \
    -f lavfi -i "testsrc2=size=64x48:rate=1" \
    -filter_complex "anoisesrc=sample_rate=44100:color=pink:amplitude=0.25:seed=1[l];anoisesrc=sample_rate=44100:color=pink:amplitude=0.25:seed=2[r];[l][r]amerge=inputs=2[a]" \
    -map 0:v -map "[a]" -t 600 -c:v mpeg4 -vtag ZB50 -g 10 -c:a libmp3lame -b:a 128k -abr 0 \
    -strict unofficial "$tmp"
  mv -f -- "$tmp" "$movie"
fi

# Processor seconds (user + system) of one run of the command.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || { echo "$0: failed: $*" >&2; exit 1; }
  awk '{ printf "%.3f", $1 + $2 }' <<<"$t"
}

ours="" theirs=""
for _ in $(seq "$rounds"); do
  t=$(cpu_seconds "$bench" "$movie" 1)
  [ -z "$ours" ] || awk -v a="$t" -v b="$ours" 'BEGIN { exit !(a < b) }' && ours=$t
  t=$(cpu_seconds ffmpeg -nostdin -threads 1 -c:a mp3 -i "$movie" -vn -f null -)
  [ -z "$theirs" ] || awk -v a="$t" -v b="$theirs" 'BEGIN { exit !(a < b) }' && theirs=$t
done

"$bench" "$movie" 1
printf '%-24s %10s %10s %8s\n' sound player-s ffmpeg-s ratio
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%-24s %10.3f %10.3f %8.2f\n", "600 s, 128 kbit/s stereo", a, b, a / b }'

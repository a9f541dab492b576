#!/usr/bin/env bash
# Decoding speed of the decoder core against ffmpeg's mpeg4 decoder on a
# benchmark clip, both single threaded, measured in the same run:
#
#   bench/codec-decode/compare-ffmpeg.sh [BUILD_DIR] [ROUNDS] [KIND]
#
# KIND chooses the clip of make-clip.sh: ip (default), bframes, bframes-qpel.
#
# The core's time is the processor time of its decode calls over the clip
# held in memory, with planar output (codec-decode-bench, best of ROUNDS
# repetitions); ffmpeg's is the processor time (user + system) it reports
# with -benchmark for decoding to the null muxer (best of ROUNDS runs,
# default 5). Processor time rather than elapsed time keeps the comparison
# fair on a machine that other work shares. Prints both rates and the ratio.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
rounds="${2:-5}"
kind="${3:-ip}"
case "$kind" in
  ip) index=0; clip="$build/bench/codec-decode/decode-1280x720.avi" ;;
  bframes) index=1; clip="$build/bench/codec-decode/decode-1280x720-bframes.avi" ;;
  bframes-qpel) index=2; clip="$build/bench/codec-decode/decode-1280x720-bframes-qpel.avi" ;;
  *) echo "$0: unknown kind $kind" >&2; exit 2 ;;
esac
bench="$build/bench/codec-decode/codec-decode-bench"
[ -x "$bench" ] || { echo "$0: build codec-decode-bench first ($bench)" >&2; exit 2; }
"$here/make-clip.sh" "$clip" "$kind"
frames=$(ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$clip")

ours=$("$bench" --benchmark_filter="BM_Decode/kind:$index/simd:1" --benchmark_repetitions="$rounds" \
  --benchmark_report_aggregates_only=false --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_Decode\/kind:[0-9]\/simd:1/ && !/_mean|_median|_stddev|_cv/ { t = $4 + 0; u = $5; gsub(/"/, "", u);
           if (u == "ms") t /= 1000; else if (u == "us") t /= 1e6; else if (u == "ns") t /= 1e9;
           if (best == "" || t < best) best = t } END { printf "%.4f", best }')

best=""
for _ in $(seq "$rounds"); do
  t=$(ffmpeg -hide_banner -nostdin -threads 1 -c:v mpeg4 -i "$clip" -f null - -benchmark 2>&1 |
      sed -n 's/.*utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' | tail -1 | awk '{ printf "%.4f", $1 + $2 }')
  if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$t"; fi
done

awk -v n="$frames" -v a="$ours" -v b="$best" -v kind="$kind" 'BEGIN {
  printf "clip: %d pictures of 1280x720 (%s)\n", n, kind
  printf "tavlon: %.3f s, %.1f pictures/s\n", a, n / a
  printf "ffmpeg: %.3f s, %.1f pictures/s\n", b, n / b
  printf "speed ratio (tavlon / ffmpeg): %.2f\n", b / a }'

#!/usr/bin/env bash
# Pictures per second of the decoder core at 1280x720 into RGB32 output, at
# post-processing levels 0, 30 and 60, with the kernels of every level
# (ZEMB_CPU portable, sse2, ssse3, avx2; a level the processor lacks runs the
# highest one it has).
#
#   bench/codec-display/display-fps.sh BUILD_DIR [FRAMES]
#
# Makes a 1280x720 I/P clip with ffmpeg's mpeg4 encoder (into BUILD_DIR) and
# runs tools/tavlon-decode on it (best of three runs); the times are those
# of the decode calls alone, display and conversion included.
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR [FRAMES]}"
frames="${2:-120}"
tool="$build/tools/tavlon-decode/tavlon-decode"
clip="$build/bench-display-1280x720.avi"
[ -x "$tool" ] || { echo "no $tool: build the tavlon-decode target first" >&2; exit 1; }
if [ ! -s "$clip" ]; then
  ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 -f lavfi -i "testsrc2=size=1280x720:rate=25" \
    -frames:v "$frames" -c:v mpeg4 -vtag ZB50 -strict unofficial -g 12 -q:v 5 "$clip.tmp.avi"
  mv "$clip.tmp.avi" "$clip"
fi
printf '%-10s %-6s %8s\n' kernels level fps
for cpu in portable sse2 ssse3 avx2; do
  for level in 0 30 60; do
    env=(ZEMB_CPU="$cpu")
    # The best of three runs: other work on the machine only ever slows a run down.
    fps=0
    for run in 1 2 3; do
      now="$(env "${env[@]}" "$tool" "$clip" /dev/null --format 5 --pp "$level" | sed -n 's/.*fps \([0-9.]*\).*/\1/p')"
      fps="$(awk -v a="$fps" -v b="$now" 'BEGIN { print (b > a ? b : a) }')"
    done
    printf '%-10s %-6s %8s\n' "$cpu" "$level" "$fps"
  done
done

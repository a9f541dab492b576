#!/usr/bin/env bash
# Makes the decoding benchmark's clip: 250 pictures (10 s) of testsrc2 at
# 1280x720 with light temporal noise, MPEG-4 (ZB50) I and P pictures, a key
# frame every 12 pictures, quantiser 4 (about 6.5 Mbit/s).
#
#   bench/codec-decode/make-clip.sh OUT.avi
set -euo pipefail
out="${1:?usage: $0 OUT.avi}"
[ -s "$out" ] && exit 0
tmp="$out.$$.tmp.avi"
ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 -fflags +bitexact \
  -f lavfi -i "testsrc2=size=1280x720:rate=25,noise=alls=4:allf=t" -frames:v 250 \
  -c:v mpeg4 -vtag ZB50 -g 12 -qscale:v 4 -flags:v +bitexact -strict unofficial -an -f avi "$tmp"
mv -f -- "$tmp" "$out"

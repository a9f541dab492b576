#!/usr/bin/env bash
# Makes a clip of the decoding benchmark: 250 pictures (10 s) of testsrc2 at
# 1280x720 with light temporal noise, MPEG-4 (ZB50), a key frame every 12
# pictures, quantiser 4 (about 6.5 Mbit/s for I and P pictures).
#
#   bench/codec-decode/make-clip.sh OUT.avi [KIND]
#
# KIND: ip (default) I and P pictures; bframes two B pictures between
# references; bframes-qpel the same with quarter-sample vectors.
set -euo pipefail
out="${1:?usage: $0 OUT.avi [ip|bframes|bframes-qpel]}"
kind="${2:-ip}"
case "$kind" in
  ip) extra=(-flags:v +bitexact) ;;
  bframes) extra=(-bf 2 -flags:v +bitexact) ;;
  bframes-qpel) extra=(-bf 2 -flags:v +qpel+bitexact) ;;
  *) echo "$0: unknown kind $kind" >&2; exit 2 ;;
esac
[ -s "$out" ] && exit 0
tmp="$out.$$.tmp.avi"
ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 -fflags +bitexact \
  -f lavfi -i "testsrc2=size=1280x720:rate=25,noise=alls=4:allf=t" -frames:v 250 \
  -c:v mpeg4 -vtag ZB50 -g 12 -qscale:v 4 "${extra[@]}" -strict unofficial -an -f avi "$tmp"
mv -f -- "$tmp" "$out"

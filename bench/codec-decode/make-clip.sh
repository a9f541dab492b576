#!/usr/bin/env bash
# Makes a clip of the decoding benchmark: 600 pictures (24 s) of testsrc2
# with light temporal noise at 4 Mbit/s, a key frame every 12 pictures.
#
#   bench/codec-decode/make-clip.sh OUT KIND [GMC_TOOL]
#
# KIND:
#   ip       MPEG-4 (ZB50), I and P pictures, 1280x720
#   bframes  the same with two B pictures between references
#   qpel     the same with B pictures and quarter-sample vectors
#   v311     codec version 311 (ZEM3), 1280x720
#   h263     short video header, 704x576 (the largest H.263 source format
#            below 1280x720)
#   gmc      S pictures with one, two and three warping points after a real
#            I picture, 1280x720, as an MPEG-4 elementary stream (OUT should
#            end in .m4v); GMC_TOOL is codec-gmc-clip, by default the one
#            beside OUT
set -euo pipefail
out="${1:?usage: $0 OUT ip|bframes|qpel|v311|h263|gmc [GMC_TOOL]}"
kind="${2:-ip}"
[ -s "$out" ] && exit 0
source="testsrc2=size=1280x720:rate=25,noise=alls=4:allf=t"
common=(-hide_banner -loglevel error -nostdin -y -threads 1 -fflags +bitexact)
codec=(-c:v mpeg4 -vtag ZB50 -flags:v +bitexact)
extra=()
case "$kind" in
  ip) ;;
  bframes) extra=(-bf 2) ;;
  qpel) extra=(-bf 2 -flags:v +qpel+bitexact) ;;
  v311) codec=(-c:v msmpeg4 -vtag ZEM3) ;;
  h263) source="testsrc2=size=704x576:rate=25,noise=alls=4:allf=t"; codec=(-c:v h263 -vtag ZB50) ;;
  gmc)
    tool="${3:-$(dirname "$out")/codec-gmc-clip}"
    [ -x "$tool" ] || { echo "$0: no $tool (build the codec-gmc-clip target)" >&2; exit 2; }
    intra="$out.$$.intra.m4v"
    ffmpeg "${common[@]}" -f lavfi -i "$source" -frames:v 1 "${codec[@]}" -b:v 4M -f m4v "$intra"
    "$tool" "$intra" 1280 720 "$out.$$.tmp" 600
    rm -f -- "$intra"
    mv -f -- "$out.$$.tmp" "$out"
    exit 0 ;;
  *) echo "$0: unknown kind $kind" >&2; exit 2 ;;
esac
tmp="$out.$$.tmp.avi"
ffmpeg "${common[@]}" -f lavfi -i "$source" -frames:v 600 "${codec[@]}" -g 12 -b:v 4M "${extra[@]}" \
  -strict unofficial -an -f avi "$tmp"
mv -f -- "$tmp" "$out"

#!/usr/bin/env bash
# Decoding speed of the decoder core against ffmpeg's decoders, every kind of
# bitstream and every post-processing level in one run:
#
#   bench/codec-decode/compare-ffmpeg.sh [BUILD_DIR] [ROUNDS] [KIND...]
#
# Kinds: ip bframes qpel v311 h263 gmc (the clips of make-clip.sh, made on
# first use into BUILD_DIR/bench/codec-decode) and pp10 pp20 pp30 pp40 pp50
# pp100 (the ip clip at that post-processing level, against ffmpeg's pp
# filter with the same edges and deringing). Default: all of them.
#
# Both sides run as whole processes on one thread: tools/tavlon-decode
# decoding to /dev/null against ffmpeg -threads 1 with the matching decoder
# (mpeg4, msmpeg4v3, h263) writing to the null muxer. Each time is the
# processor time (user + system) of the process, the best of ROUNDS runs
# (default 5); the runs of both sides alternate, so other work on the machine
# weighs on both alike. The ratio is our time over ffmpeg's: below 1 the
# decoder core is faster.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
rounds="${2:-5}"
shift $(( $# > 2 ? 2 : $# ))
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(ip bframes qpel v311 h263 gmc pp10 pp20 pp30 pp40 pp50 pp100)

tool="$build/tools/tavlon-decode/tavlon-decode"
clips="$build/bench/codec-decode"
[ -x "$tool" ] || { echo "$0: build tavlon-decode first ($tool)" >&2; exit 2; }

# For a kind: its clip kind, ffmpeg's decoder, the pp filter and our level.
describe() {
  pp="" level=""
  case "$1" in
    ip|bframes|qpel) clip=$1 decoder=mpeg4 ;;
    v311) clip=v311 decoder=msmpeg4v3 ;;
    h263) clip=h263 decoder=h263 ;;
    gmc) clip=gmc decoder=mpeg4 ;;
    # Mask bits 1 and 2 luma, 4 and 8 chroma deblocking, 16 and 32 deringing.
    pp10) clip=ip decoder=mpeg4 level=10 pp="hb|y" ;;
    pp20) clip=ip decoder=mpeg4 level=20 pp="hb|y/vb|y" ;;
    pp30) clip=ip decoder=mpeg4 level=30 pp="hb/vb|y" ;;
    pp40) clip=ip decoder=mpeg4 level=40 pp="hb/vb" ;;
    pp50) clip=ip decoder=mpeg4 level=50 pp="hb/vb/dr|y" ;;
    pp100) clip=ip decoder=mpeg4 level=100 pp="hb/vb/dr" ;;
    *) echo "$0: unknown kind $1" >&2; exit 2 ;;
  esac
  file="$clips/clip-$clip.avi"
  [ "$clip" = gmc ] && file="$clips/clip-gmc.m4v"
  return 0
}

# Processor seconds (user + system) of one run of the command.
cpu_seconds() {
  local TIMEFORMAT='%3U %3S' t
  t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || { echo "$0: failed: $*" >&2; exit 1; }
  awk '{ printf "%.3f", $1 + $2 }' <<<"$t"
}

declare -A ours theirs
for kind in "${kinds[@]}"; do
  describe "$kind"
  "$here/make-clip.sh" "$file" "$clip" "$clips/codec-gmc-clip"
done
for _ in $(seq "$rounds"); do
  for kind in "${kinds[@]}"; do
    describe "$kind"
    a=(); [ -n "$level" ] && a=(--pp "$level")
    f=(); [ -n "$pp" ] && f=(-filter_threads 1 -vf "pp=$pp")
    t=$(cpu_seconds "$tool" "$file" /dev/null "${a[@]}")
    [ -z "${ours[$kind]:-}" ] || awk -v a="$t" -v b="${ours[$kind]}" 'BEGIN { exit !(a < b) }' && ours[$kind]=$t
    t=$(cpu_seconds ffmpeg -nostdin -threads 1 -c:v "$decoder" -i "$file" "${f[@]}" -fps_mode passthrough -f null -)
    [ -z "${theirs[$kind]:-}" ] || awk -v a="$t" -v b="${theirs[$kind]}" 'BEGIN { exit !(a < b) }' && theirs[$kind]=$t
  done
done

printf '%-8s %10s %10s %8s\n' kind tavlon-s ffmpeg-s ratio
for kind in "${kinds[@]}"; do
  awk -v k="$kind" -v a="${ours[$kind]}" -v b="${theirs[$kind]}" \
    'BEGIN { printf "%-8s %10.3f %10.3f %8.2f\n", k, a, b, a / b }'
done

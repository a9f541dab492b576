#!/usr/bin/env bash
# What playing costs beyond decoding: processor time (user + system, whole
# process) of tools/zemb-play playing a 1280x720 25 fps movie with MP3 sound
# through the X image renderer, against tools/tavlon-decode decoding the same
# file to the renderer's format (RGB32, --format 5) at the player's
# post-processing level (40):
#
#   bench/zemb-play/play-decode-table.sh [BUILD_DIR] [ROUNDS] [SECONDS...]
#
# ZEMB_PLAY and TAVLON_DECODE name other builds of the two programs;
# ZEMB_PLAY_BEFORE names an earlier zemb-play, which then takes its turn in
# every round and gets columns of its own (to compare before and after a
# change under the same load).
#
# The decode also runs paced (--pace 25: each picture held until its time,
# as the player holds it): the column "paced" is its processor time, and
# "vs paced" the play's against it, which leaves out what pausing between
# pictures costs the decoder itself (its caches go cold while it sleeps).
#
# Three kinds of movie, each 20 and 60 s long unless SECONDS says otherwise:
# I and P pictures, B pictures (-bf 2), and codec version 311. Each figure is
# the least of ROUNDS (default 3) runs, the two programs taking turns; the
# table also gives the pictures zemb-play skipped in its least costly run.
# Runs on an X server of its own (xvfb-run) when DISPLAY is not set; the
# sound plays into nothing at its own pace (ZEMB_AUDIO_DEVICE=null:). The
# movies are made once into BUILD_DIR/bench/play-decode.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
rounds="${2:-3}"
shift $(( $# > 2 ? 2 : $# ))
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(20 60)
play="${ZEMB_PLAY:-$build/tools/zemb-play/zemb-play}"
decode="${TAVLON_DECODE:-$build/tools/tavlon-decode/tavlon-decode}"
for program in "$play" "$decode"; do
  [ -x "$program" ] || { echo "$0: build $(basename "$program") first ($program)" >&2; exit 2; }
done
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" "$0" "$build" "$rounds" "${lengths[@]}"
fi
export ZEMB_AUDIO_DEVICE=null:

out="$build/bench/play-decode"
mkdir -p "$out"
make_movie() {  # KIND SECONDS -> path
  local kind="$1" seconds="$2" movie="$out/$1-$2s.avi"
  if [ ! -s "$movie" ]; then
    local video
    case "$kind" in
      ip) video=(-c:v mpeg4 -vtag ZB50 -g 25 -bf 0 -q:v 4) ;;
      bframes) video=(-c:v mpeg4 -vtag ZB50 -g 25 -bf 2 -q:v 4) ;;
      v311) video=(-c:v msmpeg4 -vtag ZEM3 -g 25 -q:v 4) ;;
    esac
    ffmpeg -hide_banner -loglevel error -nostdin -y -threads 1 \
      -f lavfi -i "testsrc2=size=1280x720:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=44100" \
      -t "$seconds" "${video[@]}" -c:a libmp3lame -ac 2 -b:a 128k -strict unofficial "$out/.tmp.avi"
    mv -f -- "$out/.tmp.avi" "$movie"
  fi
  echo "$movie"
}
cpu_seconds() {  # COMMAND... -> processor seconds; the output goes to $last_output
  local TIMEFORMAT='%3U %3S' t
  t=$( { time "$@" >"$out/.output" 2>/dev/null; } 2>&1 ) || { echo "$0: failed: $*" >&2; exit 1; }
  awk '{ printf "%.3f", $1 + $2 }' <<<"$t"
}
less() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }

before="${ZEMB_PLAY_BEFORE:-}"
if [ -n "$before" ]; then
  printf '%-8s %4s %9s %9s %9s %9s %6s %6s %9s %8s %8s\n' kind s before-cpu play-cpu decode-cpu paced-cpu \
    before after vs-paced skipped0 skipped
else
  printf '%-8s %4s %9s %9s %9s %6s %9s %8s\n' kind s play-cpu decode-cpu paced-cpu ratio vs-paced skipped
fi
for seconds in "${lengths[@]}"; do
  for kind in ip bframes v311; do
    movie="$(make_movie "$kind" "$seconds")"
    best_play="" best_decode="" best_paced="" best_before="" skipped="?" skipped_before="?"
    for _ in $(seq "$rounds"); do
      if [ -n "$before" ]; then
        t=$(cpu_seconds "$before" "$movie")
        if less "$t" "$best_before"; then
          best_before=$t
          skipped_before=$(awk '/^frames skipped:/ { print $3 }' "$out/.output")
        fi
      fi
      t=$(cpu_seconds "$play" "$movie")
      if less "$t" "$best_play"; then
        best_play=$t
        skipped=$(awk '/^frames skipped:/ { print $3 }' "$out/.output")
      fi
      t=$(cpu_seconds "$decode" "$movie" /dev/null --pp 40 --format 5)
      less "$t" "$best_decode" && best_decode=$t
      t=$(cpu_seconds "$decode" "$movie" /dev/null --pp 40 --format 5 --pace 25)
      less "$t" "$best_paced" && best_paced=$t
    done
    if [ -n "$before" ]; then
      awk -v k="$kind" -v s="$seconds" -v b="$best_before" -v p="$best_play" -v d="$best_decode" \
        -v q="$best_paced" -v m="$skipped_before" -v n="$skipped" \
        'BEGIN { printf "%-8s %4d %9.2f %9.2f %9.2f %9.2f %6.2f %6.2f %9.2f %8s %8s\n", k, s, b, p, d, q, b / d, p / d, p / q, m, n }'
    else
      awk -v k="$kind" -v s="$seconds" -v p="$best_play" -v d="$best_decode" -v q="$best_paced" -v n="$skipped" \
        'BEGIN { printf "%-8s %4d %9.2f %9.2f %9.2f %6.2f %9.2f %8s\n", k, s, p, d, q, p / d, p / q, n }'
    fi
  done
done
rm -f "$out/.output"

#!/usr/bin/env bash
# Runs every libFuzzer driver of a -DZEMB_FUZZ=ON build once over its seeds,
# without fuzzing: the starting corpora the seed programs write from the
# generated test media (made with ffmpeg into BUILD_DIR/test-media on first
# use), the generated MP4 clips, and the inputs kept in tools/*/seeds. In a
# sanitizer build a finding that comes back, or a driver that fails on its own
# seeds, fails here; so do a seed program that cannot write its corpus, a
# driver without a single seed, and a driver of the build this script does
# not know. Bounded: each driver gets 10 minutes.
#   scripts/run-fuzz-seeds.sh BUILD_DIR
set -uo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR (a -DZEMB_FUZZ=ON build)" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
ran=()

fail() {
  echo "fuzz seeds: $*" >&2
  failed=1
}

# A seed program (relative to the build) and its output folders.
write_seeds() {
  local program="$build/$1"
  shift
  mkdir -p "$@"
  if [ ! -x "$program" ]; then
    fail "$(basename "$program") is not built"
  elif ! "$program" "$@" >"$work/log" 2>&1; then
    fail "$(basename "$program") could not write its seeds"
    tail -n 20 "$work/log" >&2
  fi
}

# A driver (relative to the build), then seed folders; the files in them are
# each run once.
run() {
  local driver="$build/$1" name
  name="$(basename "$1")"
  shift
  ran+=("$name")
  local inputs=()
  for folder in "$@"; do
    [ -d "$folder" ] || continue
    while IFS= read -r -d '' file; do inputs+=("$file"); done \
      < <(find "$folder" -type f ! -name .keep ! -name '.*' -print0 | sort -z)
  done
  if [ ! -x "$driver" ]; then
    fail "$name is not built"
    return
  fi
  if [ "${#inputs[@]}" -eq 0 ]; then
    fail "$name has no seeds (looked in: $*)"
    return
  fi
  local start=$SECONDS
  if timeout 600 "$driver" -rss_limit_mb=4096 -timeout=120 "${inputs[@]}" >"$work/log" 2>&1; then
    # libFuzzer times each input it is given: the slowest one is the unit
    # to take apart when a driver's run grows slow.
    local slowest
    slowest="$(sed -n 's/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p' "$work/log" | sort -n | tail -n 1)"
    echo "fuzz seeds: $name ran ${#inputs[@]} inputs clean in $((SECONDS - start)) s" \
      "(slowest: ${slowest%% *} ms, $(basename "${slowest#* }"))"
  else
    fail "$name FAILED on its seeds"
    tail -n 60 "$work/log" >&2
  fi
}

generated="$work/generated"
write_seeds tools/skin-fuzz/skin-fuzz-seeds "$generated/skin"
write_seeds tools/avi-fuzz/avi-fuzz-seeds "$generated/avi"
write_seeds tools/play-model-fuzz/play-model-fuzz-seeds "$generated/play-model"
write_seeds tools/tavlon-fuzz/tavlon-fuzz-seeds "$generated/tavlon/bitstream" "$generated/tavlon/session"
mkdir -p "$generated/mp4"
write_seeds tools/mp4-fuzz/mp4-fuzz-seeds "$generated/mp4"
if bash "$root/tests/fixtures/make-mp4.sh" "$build/test-media/mp4" >"$work/log" 2>&1; then
  cp "$build"/test-media/mp4/*.mp4 "$generated/mp4/"
else
  fail "the MP4 clips could not be made"
  tail -n 20 "$work/log" >&2
fi

for target in bmp png zip description window skin; do
  run "tools/skin-fuzz/fuzz-skin-$target" "$generated/skin/$target" "$root/tools/skin-fuzz/seeds/$target"
done
for target in cipher-text restricted-graph settings-file record-texts; do
  run "tools/framework-fuzz/fuzz-$target" "$root/tools/framework-fuzz/seeds/$target"
done
run tools/tavlon-fuzz/tavlon-fuzz "$generated/tavlon/bitstream" "$root/tools/tavlon-fuzz/seeds/bitstream"
run tools/tavlon-fuzz/tavlon-fuzz-session "$generated/tavlon/session" "$root/tools/tavlon-fuzz/seeds/session"
run tools/mp4-fuzz/mp4-fuzz "$generated/mp4" "$root/tools/mp4-fuzz/seeds"
run tools/avi-fuzz/avi-fuzz "$generated/avi" "$root/tools/avi-fuzz/seeds"
run tools/play-model-fuzz/play-model-fuzz "$generated/play-model" "$root/tools/play-model-fuzz/seeds"

# Every driver of the build has run: one added without seeds fails here.
while IFS= read -r -d '' program; do
  name="$(basename "$program")"
  case "$name" in *-seeds) continue ;; esac
  case " ${ran[*]} " in *" $name "*) ;; *) fail "$name is built but has no seeds here" ;; esac
done < <(find "$build/tools" -mindepth 2 -maxdepth 2 -path '*fuzz*' -type f -perm -u+x -print0)

if [ "$failed" -ne 0 ]; then
  echo "fuzz seeds: FAILED" >&2
else
  echo "fuzz seeds: every driver ran its seeds clean"
fi
exit "$failed"

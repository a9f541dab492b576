#!/usr/bin/env bash
# Runs every libFuzzer driver of a -DZEMB_FUZZ=ON build once over the inputs
# kept in tools/*/seeds and the skin drivers' starting corpus, without
# fuzzing: in a sanitizer build a finding that comes back, or a driver that
# fails on its own seeds, fails here. Bounded: each driver gets 10 minutes.
#   scripts/run-fuzz-seeds.sh BUILD_DIR
set -uo pipefail
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# driver (relative to the build), then seed folders; the files in them are
# each run once.
run() {
  local driver="$build/$1"
  shift
  local inputs=()
  for folder in "$@"; do
    [ -d "$folder" ] || continue
    while IFS= read -r -d '' file; do inputs+=("$file"); done \
      < <(find "$folder" -type f ! -name .keep -print0 | sort -z)
  done
  [ "${#inputs[@]}" -gt 0 ] || return 0
  if timeout 600 "$driver" -rss_limit_mb=4096 -timeout=120 "${inputs[@]}" >"$work/log" 2>&1; then
    echo "fuzz seeds: $(basename "$driver") ran ${#inputs[@]} inputs clean"
  else
    echo "fuzz seeds: $(basename "$driver") FAILED" >&2
    tail -n 60 "$work/log" >&2
    failed=1
  fi
}

"$build/tools/skin-fuzz/skin-fuzz-seeds" "$work/skin" || failed=1
for target in bmp png zip description window skin; do
  run "tools/skin-fuzz/fuzz-skin-$target" "$work/skin/$target" "$root/tools/skin-fuzz/seeds/$target"
done
for target in cipher-text restricted-graph settings-file record-texts; do
  run "tools/framework-fuzz/fuzz-$target" "$root/tools/framework-fuzz/seeds/$target"
done
run tools/tavlon-fuzz/tavlon-fuzz "$root/tools/tavlon-fuzz/seeds/bitstream"
run tools/tavlon-fuzz/tavlon-fuzz-session "$root/tools/tavlon-fuzz/seeds/session"
run tools/mp4-fuzz/mp4-fuzz "$root/tools/mp4-fuzz/seeds"
run tools/avi-fuzz/avi-fuzz "$root/tools/avi-fuzz/seeds"
run tools/play-model-fuzz/play-model-fuzz "$root/tools/play-model-fuzz/seeds"
exit "$failed"

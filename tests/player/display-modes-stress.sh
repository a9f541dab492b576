#!/usr/bin/env bash
# The display-modes test many times in a row on a loaded machine: busy loops
# (twice the cores unless ZEMB_STRESS_LOAD says how many) run beside it, and
# each run is a process of its own, as ctest starts it.
#   display-modes-stress.sh PLAYER_TESTS [RUNS]
# Without RUNS it runs ZEMB_STRESS_RUNS times; with neither it skips (77), so
# the whole suite leaves it out. Ends 1 when any run failed, and says which.
set -uo pipefail

tests="$1"
runs="${2:-${ZEMB_STRESS_RUNS:-}}"
if [ -z "$runs" ]; then
  echo "skipped: set ZEMB_STRESS_RUNS to the number of runs"
  exit 77
fi
load="${ZEMB_STRESS_LOAD:-$(( $(nproc) * 2 ))}"
filter="${ZEMB_STRESS_FILTER:-PlayerDisplayModes.ThePictureFollowsEveryModeWhilePlayingAndPaused}"

loops=()
stop_loops() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap stop_loops EXIT
for _ in $(seq "$load"); do
  ( while :; do :; done ) &
  loops+=("$!")
done

failed=0
for run in $(seq "$runs"); do
  log="$(mktemp)"
  if "$tests" --gtest_filter="$filter" >"$log" 2>&1; then
    echo "run $run of $runs: passed"
  else
    failed=$((failed + 1))
    echo "run $run of $runs: FAILED"
    grep -E "Failure|error|no picture|not black|outside|skin" "$log" | head -20
    if [ -n "${ZEMB_STRESS_KEEP:-}" ]; then cp "$log" "$ZEMB_STRESS_KEEP/run-$run.log"; fi
  fi
  rm -f "$log"
done
echo "$((runs - failed)) of $runs runs passed beside $load busy loops"
[ "$failed" -eq 0 ]

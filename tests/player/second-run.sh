#!/usr/bin/env bash
# Runs a launch case, and once more where it failed. The player runs
# without realtime rights beside its test's own X server, sound server and
# recorder (and the sync cases' probe, reading the screen every
# millisecond): beside encodes on twice
# the cores it still loses the processor for tens of milliseconds now and
# then (about one run in eight), and so, rarely, does it on a small virtual
# machine with nothing else to do, whose processors are themselves taken
# away now and then (an idle case on two processors broke the sound for
# 11 ms once in some thirty runs). A case fails when two runs in a row do,
# which a fault that breaks the sound or its step with the pictures does
# every time. Each run's own report stays in the output.
"$@"
status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
  exit "$status"
fi
echo "== the run failed (exit $status): one more run"
exec "$@"

#!/usr/bin/env bash
# Runs a loaded launch case, and once more where it failed. Beside encodes on
# twice the cores the player, without realtime rights, still loses the
# processor for tens of milliseconds now and then (about one run in eight);
# a case fails when two runs in a row do, which a fault that breaks the
# sound or its step with the pictures does every time. Each run's own report
# stays in the output.
"$@"
status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 77 ]; then
  exit "$status"
fi
echo "== the loaded run failed (exit $status): one more run"
exec "$@"

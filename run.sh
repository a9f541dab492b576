#!/usr/bin/env bash
# Sets everything up on a fresh Debian 12 machine, builds the player and starts it.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"

if [ ! -x build/src/zemb-player ]; then
  echo "run.sh: the build succeeded, but the player program (zemb-player) does not exist yet." >&2
  exit 1
fi
# The launcher finds the Default skin the build draws and brings the sound
# to the desktop's sound server where there is no /dev/dsp.
exec ./scripts/launch-player.sh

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
# The Default skin is drawn into build/Skins by the build.
export ZEMB_SKIN_DIR="${ZEMB_SKIN_DIR:-$PWD/build/Skins}"
# The player plays its sound on the OSS device /dev/dsp. Today's desktops
# have none; padsp (pulseaudio-utils) hands what the player writes there to
# the desktop's sound server (PulseAudio or PipeWire), so the movie is heard.
# ZEMB_AUDIO_DEVICE ("null:" or "file:PATH") sends the sound elsewhere.
if [ -z "${ZEMB_AUDIO_DEVICE:-}" ] && [ ! -e /dev/dsp ] && command -v padsp >/dev/null 2>&1; then
  exec padsp build/src/zemb-player
fi
exec build/src/zemb-player

#!/usr/bin/env bash
# Installs the Debian packages the player needs to build, run and test.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  qt6-base-dev libxerces-c-dev libcurl4-openssl-dev libpng-dev zlib1g-dev
  libmpg123-dev libx11-dev libxext-dev libxv-dev libcrypto++-dev
  # libpulsedsp: sound for a player that writes to /dev/dsp on a desktop
  # without one (scripts/launch-player.sh preloads it); pulseaudio-utils: parec
  libpulsedsp pulseaudio-utils
  # test tools
  xvfb xauth ffmpeg xdotool x11-utils imagemagick zip python3
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The sound test starts a PulseAudio server of its own. Where PipeWire
# serves the desktop's sound, a second server package would compete for
# the session's sound socket, so it is left out there and that test skips.
if ! installed pipewire-pulse; then PACKAGES+=(pulseaudio); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! installed "$p"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

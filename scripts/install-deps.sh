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
  # padsp: sound for a player that writes to /dev/dsp on a desktop without one
  pulseaudio-utils
  # test tools
  xvfb xauth ffmpeg xdotool x11-utils imagemagick zip python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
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

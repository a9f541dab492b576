#!/usr/bin/env bash
# Starts the player (or another program of this build that plays sound, such
# as tools/zemb-play) so that its sound is heard on today's desktops:
#
#   scripts/launch-player.sh [PROGRAM [ARGUMENT...]]
#
# PROGRAM defaults to build/src/zemb-player. Whatever PROGRAM is, the skins
# are those its build draws (ZEMB_SKIN_DIR, unless set): the Skins folder
# of the build folder PROGRAM lies in, else build/Skins. The player looks
# for them in ./Skins/ of its working folder otherwise, and does not start
# where there is none.
#
# The player plays its sound on a stream of its own on the desktop's sound
# server (PulseAudio, or PipeWire with its PulseAudio service), and writes it
# to the OSS device /dev/dsp where no server answers. Desktops of today have
# no /dev/dsp: there the PulseAudio OSS library (package libpulsedsp) is
# preloaded too, so that ZEMB_AUDIO_DEVICE=oss: (the OSS device by choice)
# still reaches the server. The library is preloaded directly, from where its
# package put it: the padsp script of Debian 12 names it with "\$$LIB", which
# the shell turns into its process number, so the loader ignores it and the
# movie plays silently. ZEMB_AUDIO_DEVICE's other devices ("null:",
# "file:PATH", "pulse:SERVER") need no library.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

if [ $# -eq 0 ]; then
  set -- "$root/build/src/zemb-player"
fi

# The Skins folder of the build PROGRAM comes from (build-thread/src/zemb-player
# has build-thread/Skins), else that of build/.
build_skins() {
  local folder
  folder="$(dirname -- "$(command -v -- "$1" 2>/dev/null || echo "$1")")"
  for _ in 1 2 3; do
    if [ -f "$folder/Skins/Default.vsk" ]; then
      (cd -- "$folder/Skins" && pwd)
      return
    fi
    folder="$(dirname -- "$folder")"
  done
  echo "$root/build/Skins"
}
export ZEMB_SKIN_DIR="${ZEMB_SKIN_DIR:-$(build_skins "$1")}"

# The installed libpulsedsp.so, as its package lists it; empty without one.
pulse_dsp_library() {
  command -v dpkg-query >/dev/null 2>&1 || return 0
  dpkg-query -L libpulsedsp 2>/dev/null | grep -m 1 '/libpulsedsp\.so$' || true
}

device="${ZEMB_AUDIO_DEVICE:-}"
if { [ -z "$device" ] || [ "$device" = oss: ]; } && [ ! -e /dev/dsp ]; then
  library="$(pulse_dsp_library)"
  if [ -n "$library" ] && [ -f "$library" ]; then
    export LD_PRELOAD="${LD_PRELOAD:+$LD_PRELOAD }$library"
  elif [ "$device" = oss: ]; then
    echo "launch-player: this machine has no /dev/dsp and libpulsedsp (package libpulsedsp) is not installed:" \
      "the sound cannot reach the desktop's sound server" >&2
  fi
fi
exec "$@"

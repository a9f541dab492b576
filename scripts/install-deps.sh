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
  # libpulse: the player's own stream on the sound server
  libpulse-dev
  # libpulsedsp: sound for a player that writes to /dev/dsp on a desktop
  # without one (scripts/launch-player.sh preloads it); pulseaudio-utils: parec
  libpulsedsp pulseaudio-utils
  # test tools
  xvfb xauth ffmpeg xdotool x11-utils imagemagick zip python3
  # mencoder: the player's tests play movies mencoder writes, made by
  # tests/fixtures/make-player-media.sh
  mencoder
  # PipeWire's programs and libraries for a private PipeWire server of the
  # tests' own (tests/player/private-pipewire-server.sh), and dbus-run-session
  # for its bus; its PulseAudio service and session manager are unpacked
  # below instead
  pipewire-bin libpipewire-0.3-modules libspa-0.2-modules libwireplumber-0.4-0
  dbus-daemon
)

# One question to dpkg for all of them: the check that finds everything
# present is what most runs do.
installed_packages=$'\n'$(dpkg-query -W -f='${Status} ${Package}\n' "${PACKAGES[@]}" \
  pulseaudio pipewire-pulse wireplumber 2>/dev/null | sed -n 's/^install ok installed //p' || true)$'\n'
installed() { [[ $installed_packages == *$'\n'"$1"$'\n'* ]]; }

# The sound test starts a PulseAudio server of its own. Where PipeWire
# serves the desktop's sound, a second server package would compete for
# the session's sound socket, so it is left out there and that test skips.
if ! installed pipewire-pulse; then PACKAGES+=(pulseaudio); fi

# The packages pipewire, pipewire-pulse and wireplumber enable their systemd
# user units for every user, so that on a desktop whose sound PulseAudio
# serves, PipeWire would take it over at the next login. The programs and
# configuration the tests need from the latter two (pipewire-pulse.conf,
# wireplumber and its scripts) are unpacked from their packages into a
# folder of the user's instead, without installing them, at the versions of
# the libraries installed (each package wants its own version of them).
# Where both are installed the tests use the system's.
# shellcheck source=pipewire-programs.sh
. "$(dirname "$0")/pipewire-programs.sh"
PIPEWIRE_LIBRARIES=(pipewire-bin libwireplumber-0.4-0)
version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true; }
# The packages to unpack, as apt-get download takes them.
pipewire_versions() { echo "pipewire-pulse=$(version pipewire-bin) wireplumber=$(version libwireplumber-0.4-0)"; }
pipewire_unpacked() {
  { installed pipewire-pulse && installed wireplumber; } ||
    [ "$(cat "$pipewire_programs_dir/versions" 2>/dev/null)" = "$(pipewire_versions)" ]
}
unpack_pipewire_programs() {
  local staging deb
  mkdir -p "$(dirname "$pipewire_programs_dir")"
  # Unpacked beside it and moved in whole, so that a run stopped half way
  # leaves no folder that looks done.
  staging=$(mktemp -d "$pipewire_programs_dir.XXXXXX")
  mkdir "$staging/debs"
  # As root apt-get downloads as its own user, who cannot write into the
  # folder; the download is checked against the archive's signed lists all
  # the same.
  local sandbox=()
  if [ "$(id -u)" -eq 0 ]; then sandbox=(-o APT::Sandbox::User=root); fi
  # shellcheck disable=SC2046
  (cd "$staging/debs" && apt-get download -qq "${sandbox[@]}" $(pipewire_versions))
  for deb in "$staging"/debs/*.deb; do dpkg-deb -x "$deb" "$staging"; done
  # Not their units (nothing starts them from here), nor pipewire-pulse, a
  # link to a pipewire beside it: the tests run the installed pipewire on
  # pipewire-pulse.conf.
  rm -rf "$staging/debs" "$staging/usr/lib/systemd" "$staging/usr/bin/pipewire-pulse"
  pipewire_versions >"$staging/versions"
  rm -rf "$pipewire_programs_dir"
  mv "$staging" "$pipewire_programs_dir"
  echo "install-deps: unpacked $(pipewire_versions) into $pipewire_programs_dir"
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! installed "$p"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ] && pipewire_unpacked; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then echo "install-deps: installing ${missing[*]}"; fi
if ! pipewire_unpacked; then
  # Brought to the versions the archive holds now, which are those of the
  # packages unpacked (an older one may be gone from it).
  missing+=("${PIPEWIRE_LIBRARIES[@]}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
pipewire_unpacked || unpack_pipewire_programs

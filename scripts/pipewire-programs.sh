# Sourced by scripts/install-deps.sh and tests/player/private-pipewire-server.sh:
# the folder into which the first unpacks PipeWire's PulseAudio service and
# session manager (their packages unpacked, not installed) and from which the
# second starts them. It is the user's, in the cache, so that every clone and
# build of the user finds it and the set-up runs as a user too;
# ZEMB_PIPEWIRE_DIR names another.
pipewire_programs_dir=${ZEMB_PIPEWIRE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zemb-player/pipewire}

# Sourced by the launch tests: a PipeWire server of the test's own, with
# its PulseAudio service, as desktops of today run it.
#
#   start_private_pipewire_server WORK
#
# Starts pipewire, wireplumber and pipewire-pulse on a session bus of their
# own (dbus-run-session) with a private runtime folder and HOME under WORK,
# makes a null sink "zemb" (44.1 kHz, stereo, 16-bit) the default and
# exports what its clients need (XDG_RUNTIME_DIR, HOME, PULSE_SERVER). Sets
# server_pid; the caller ends the server (and its process group with it,
# see stop_private_pipewire_server). Answers 1 (with the servers' log on
# standard error) when it does not serve within 30 s. Uses `eventually`
# from private-sound-server.sh.

pipewire_tools_missing() {
    local tool
    for tool in pipewire wireplumber pipewire-pulse dbus-run-session pactl; do
        command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
    done
    return 1
}

start_private_pipewire_server() {
    local work=$1
    mkdir -m 700 "$work/runtime" "$work/home"
    export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
    unset DBUS_SESSION_BUS_ADDRESS ZEMB_AUDIO_DEVICE PULSE_COOKIE
    export PULSE_SERVER="unix:$work/runtime/pulse/native"
    # Its own process group, so that the stop ends the three servers and
    # their bus together.
    setsid dbus-run-session -- bash -c 'pipewire & sleep 0.2; wireplumber & pipewire-pulse & wait' \
        >"$work/server.log" 2>&1 &
    server_pid=$!
    if ! eventually pactl info; then
        cat "$work/server.log" >&2
        return 1
    fi
    pactl load-module module-null-sink sink_name=zemb rate=44100 channels=2 format=s16le >/dev/null || return 1
    # The session manager takes the default once it has seen the sink.
    zemb_is_default() { pactl set-default-sink zemb && pactl info | grep -q '^Default Sink: zemb$'; }
    if ! eventually zemb_is_default; then
        cat "$work/server.log" >&2
        return 1
    fi
}

stop_private_pipewire_server() {
    [ -n "${server_pid:-}" ] && kill -- "-$server_pid" 2>/dev/null
    server_pid=
}

# Sourced by the launch tests: a PipeWire server of the test's own, with
# its PulseAudio service, as desktops of today run it.
#
#   start_private_pipewire_server WORK [on-demand]
#
# Starts pipewire, wireplumber and pipewire-pulse on a session bus of their
# own (dbus-run-session) with a private runtime folder and HOME under WORK,
# makes a null sink "zemb" (44.1 kHz, stereo, 16-bit) the default and
# exports what its clients need (XDG_RUNTIME_DIR, HOME, PULSE_SERVER).
# `on-demand` starts the PulseAudio service as a desktop's systemd does
# (pipewire-pulse.socket): another process (socket-activate.py) makes its
# socket, and starts the service with it (LISTEN_FDS) at the first
# connection. Sets
# server_pid; the caller ends the server (and its process group with it,
# see stop_private_pipewire_server). Answers 1 (with the servers' log on
# standard error) when it does not serve within 30 s. Uses `eventually`
# from private-sound-server.sh.
#
# Nothing of the desktop's session is touched: no systemd unit, no socket
# or configuration of the user's. wireplumber and the PulseAudio service
# are the system's where their packages are installed, else the ones
# scripts/install-deps.sh unpacked (see scripts/pipewire-programs.sh).

# shellcheck source=../../scripts/pipewire-programs.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/pipewire-programs.sh"

# Sets wireplumber_command and pulse_command, or answers 1 where neither
# the system nor the unpacked folder has them. The PulseAudio service is
# pipewire itself on pipewire-pulse.conf; the session manager's
# configuration and scripts come from its own folder there.
find_pipewire_programs() {
    if command -v wireplumber >/dev/null && command -v pipewire-pulse >/dev/null; then
        wireplumber_command=(wireplumber)
        pulse_command=(pipewire-pulse)
        return 0
    fi
    local usr=$pipewire_programs_dir/usr
    [ -x "$usr/bin/wireplumber" ] && [ -f "$usr/share/pipewire/pipewire-pulse.conf" ] || return 1
    wireplumber_command=(env "WIREPLUMBER_CONFIG_DIR=$usr/share/wireplumber"
        "WIREPLUMBER_DATA_DIR=$usr/share/wireplumber" "$usr/bin/wireplumber")
    pulse_command=(pipewire -c "$usr/share/pipewire/pipewire-pulse.conf")
}

# Prints what is missing and answers 0, or answers 1 where a server can start.
pipewire_tools_missing() {
    local tool
    for tool in pipewire dbus-run-session pactl; do
        command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
    done
    find_pipewire_programs || {
        echo "wireplumber or pipewire-pulse (scripts/install-deps.sh, run as the user who runs the tests, unpacks them into $pipewire_programs_dir)"
        return 0
    }
    return 1
}

start_private_pipewire_server() {
    local work=$1 on_demand=${2:-} missing
    if missing=$(pipewire_tools_missing); then
        echo "no PipeWire server can start: $missing is missing" >&2
        return 1
    fi
    find_pipewire_programs
    mkdir -m 700 "$work/runtime" "$work/home"
    export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
    # Nothing that would lead the servers or their clients to the desktop's
    # sockets, configuration or stored state.
    unset DBUS_SESSION_BUS_ADDRESS ZEMB_AUDIO_DEVICE PULSE_COOKIE PULSE_RUNTIME_PATH \
        PIPEWIRE_RUNTIME_DIR PIPEWIRE_REMOTE XDG_CONFIG_HOME XDG_STATE_HOME XDG_DATA_HOME
    export PULSE_SERVER="unix:$work/runtime/pulse/native"
    if [ "$on_demand" = on-demand ]; then
        pulse_command=(python3 "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/socket-activate.py" "$work/runtime/pulse/native"
            "${pulse_command[@]}")
    fi
    # The session manager and the PulseAudio service connect once pipewire
    # has made its socket.
    local session
    session="for _ in \$(seq 600); do [ -S \"\$XDG_RUNTIME_DIR/pipewire-0\" ] && break; sleep 0.05; done
        $(printf '%q ' "${wireplumber_command[@]}") & $(printf '%q ' "${pulse_command[@]}") & wait"
    # Its own process group, so that the stop ends the three servers and
    # their bus together.
    setsid dbus-run-session -- bash -c "pipewire & $session" >"$work/server.log" 2>&1 &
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

# Sourced by the launch tests: a PulseAudio server of the test's own.
#
#   start_private_sound_server WORK [NULL_SINK_OPTION...]
#
# Starts it with a private runtime folder and HOME under WORK, a null sink
# "zemb" (44.1 kHz, stereo, 16-bit), anonymous access on its own socket and
# no session bus, and exports what its clients need (XDG_RUNTIME_DIR, HOME,
# PULSE_SERVER). Sets server_pid; the caller ends the server. Answers 1
# (with the server's log on standard error) when it does not serve within
# 30 s. ZEMB_LAUNCH_SERVER_REALTIME=1 runs it at realtime priority, as
# desktops run it; ZEMB_LAUNCH_SERVER_LOG_LEVEL=N (0-4, 4 the most) has it
# log at that level, each line with its time (the debug level slows a busy
# machine's server enough to break its sound). `eventually COMMAND...`
# waits (up to 30 s) until the command succeeds.

eventually() {
    for _ in $(seq 300); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

start_private_sound_server() {
    local work=$1
    shift
    # Nothing of the caller's session: its own runtime folder, HOME and socket.
    mkdir -m 700 "$work/runtime" "$work/home"
    export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
    unset DBUS_SESSION_BUS_ADDRESS ZEMB_AUDIO_DEVICE PULSE_COOKIE
    local socket="$work/runtime/native"
    export PULSE_SERVER="unix:$socket"
    cat >"$work/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$socket
load-module module-null-sink sink_name=zemb rate=44100 channels=2 format=s16le $*
set-default-sink zemb
EOF
    local priority=(--realtime=no --high-priority=no)
    [ "${ZEMB_LAUNCH_SERVER_REALTIME:-0}" = 1 ] && priority=(--realtime=yes --high-priority=yes)
    local logging=()
    [ -n "${ZEMB_LAUNCH_SERVER_LOG_LEVEL:-}" ] && logging=(--log-level="$ZEMB_LAUNCH_SERVER_LOG_LEVEL" --log-time=yes)
    # Run as root (as CI does), it warns that it is not meant to, and serves.
    pulseaudio -n -F "$work/server.pa" --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        "${priority[@]}" "${logging[@]}" --log-target=stderr 2>"$work/server.log" &
    server_pid=$!
    if ! eventually pactl info; then
        cat "$work/server.log" >&2
        return 1
    fi
}

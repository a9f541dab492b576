# Sourced by the launch tests that play a movie through the launcher and a
# sound server of their own (launch-sync-test.sh, launch-rest-test.sh,
# launch-end-test.sh): what each needs around the player. Sources
# private-sound-server.sh too, so the caller has start_private_sound_server
# and `eventually`.
#
#   skip MESSAGE / fail MESSAGE
#       end the test skipped (77) or failed (1).
#   need_launch_tools TOOL...
#       skips where one of the tools is missing, or where the machine has an
#       OSS device (the launcher rightly plays on it there, not through a
#       server, and the tests keep away from real sound devices).
#   make_launch_media SOURCE_DIR MEDIA_DIR MOVIE
#       makes the movie of tests/fixtures' player media where it is missing.
#   start_launch_work
#       makes the test's folder, `work`, and at exit ends what was started
#       (the pids in `launch_pids`, and the sound and X servers), then any
#       other child of the test (a recorder left waiting on a server that
#       ended would hold the test open), and removes the folder. A caller's
#       `launch_before_cleanup` runs first (the test's exit status in
#       `launch_status`) and its `launch_after_cleanup`
#       before the folder goes, where they are defined. A process the test
#       ends and waits for itself leaves `launch_pids` (launch_forget PID),
#       so that its number, free again, is never signalled.
#   start_launch_load KIND COUNT SOURCE_DIR
#       real work beside the player, COUNT jobs of KIND (`twice` counts
#       twice the processors, `cores` once each): `encodes` (ffmpeg, one
#       thread each) or `build` (the compiler on the player's own sources,
#       over and over, as a build keeps a desktop busy: its processes come
#       and go, each with its memory, which encodes alone do not). Their
#       pids join `launch_pids`.
#   start_private_x_server
#       an X server of the test's own (other tests' windows on a shared one
#       would slow a probe reading the screen every millisecond); exports
#       DISPLAY. Fails the test where it does not start.

_launch_common_dir=$(dirname "${BASH_SOURCE[0]}")
# shellcheck source=private-sound-server.sh
. "$_launch_common_dir/private-sound-server.sh"

skip() { echo "skip: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

need_launch_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || skip "$tool is missing, so this test cannot run here"
    done
    [ -e /dev/dsp ] && skip "this machine has an OSS device (/dev/dsp), which the launcher would play on"
    return 0
}

make_launch_media() {
    bash "$1/tests/fixtures/make-player-media.sh" "$2" "$3"
}

launch_pids=()
server_pid=
display_pid=
work=

launch_forget() {
    local kept=() pid
    for pid in "${launch_pids[@]}"; do
        [ "$pid" != "$1" ] && kept+=("$pid")
    done
    launch_pids=("${kept[@]}")
}

_launch_cleanup() {
    launch_status=$?
    if declare -F launch_before_cleanup >/dev/null; then launch_before_cleanup; fi
    local pid
    # A process that has already ended (a sound server that crashed) fails
    # its kill: under errexit that would end the cleanup there, and what is
    # left running would hold the test open until its time-out.
    for pid in "${launch_pids[@]}" "$display_pid" "$server_pid"; do
        [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; }
    done
    pkill -P $$ 2>/dev/null || true
    wait 2>/dev/null
    if declare -F launch_after_cleanup >/dev/null; then launch_after_cleanup; fi
    # ZEMB_LAUNCH_KEEP_WORK keeps a failed run's recordings and logs.
    if [ -n "$work" ] && [ "$launch_status" != 0 ] && [ -n "${ZEMB_LAUNCH_KEEP_WORK:-}" ]; then
        echo "kept the run's files in $work" >&2
    elif [ -n "$work" ]; then
        rm -rf "$work"
    fi
}

start_launch_work() {
    work=$(mktemp -d)
    trap _launch_cleanup EXIT
}

# Sources that compile with the system's headers and the source folder
# alone, light and heavy ones, so the jobs start and end at different times.
_launch_build_sources=(src/players/media/AviPlayModelStrategy.cpp src/codec/block_layer.cpp
    src/mp4/Mpeg4AtomFactory.cpp src/framework/XmlUtility.cpp src/codec/v311_picture.cpp
    src/mp4/SampleTable.cpp)

start_launch_load() {
    local kind=$1 count=$2 source_dir=$3 i
    case $count in
    twice) count=$((2 * $(nproc))) ;;
    cores) count=$(nproc) ;;
    esac
    for i in $(seq "$count"); do
        case $kind in
        encodes)
            ffmpeg -nostdin -v quiet -f lavfi -i testsrc2=size=640x360:rate=25 -c:v mpeg4 -q:v 4 -threads 1 -f null - &
            ;;
        build)
            # Each job begins at another source, so they do not run in step;
            # ended, it ends the compiler under way with it.
            (
                cd "$source_dir" || exit 1
                compiler=
                trap '[ -n "$compiler" ] && kill "$compiler" 2>/dev/null; exit 0' TERM
                n=${#_launch_build_sources[@]}
                for ((k = i; ; k++)); do
                    g++ -std=c++17 -O2 -g -I src -c "${_launch_build_sources[k % n]}" -o /dev/null 2>/dev/null &
                    compiler=$!
                    wait "$compiler"
                done
            ) &
            ;;
        esac
        launch_pids+=($!)
    done
}

start_private_x_server() {
    Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display.txt" 2>"$work/xvfb.log" &
    display_pid=$!
    _display_known() { [ -s "$work/display.txt" ]; }
    eventually _display_known || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    export DISPLAY=":$(head -n 1 "$work/display.txt")"
}

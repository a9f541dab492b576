#!/usr/bin/env bash
# A launch case's cleanup keeps the case's own result where what it ends
# has already gone:
#
#   tests/player/launch-cleanup-test.sh ZEMB_PLAY SOURCE_DIR MEDIA_DIR
#
# 1. launch-end-test.sh through PulseAudio, with a pkill that waits after
#    ending the test's children until the shell has reaped them (as a fast
#    machine's server, ended by it, is reaped before the server's own kill
#    comes): the end heard, the case passes (run once more where its first
#    run fails, as the end cases are).
# 2. The common cleanup with a sound server that ended before the test did
#    (a crash): a passed test stays passed, a failed one failed, and the
#    test's folder goes.
#
# Exits 0 when both hold, 1 when one does not, 77 (skipped) where
# launch-end-test.sh skips.
set -uo pipefail

play=${1:?zemb-play program}
source_dir=${2:?source folder}
media_dir=${3:?media folder}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$work/bin"
real_pkill=$(command -v pkill) || { echo "skip: pkill is missing"; exit 77; }
# The stand-in is itself a child of the test it ends the children of.
cat >"$work/bin/pkill" <<EOF
#!/bin/sh
trap '' TERM
"$real_pkill" "\$@"
status=\$?
sleep 0.5
exit \$status
EOF
chmod +x "$work/bin/pkill"

# Run as the end cases are, once more where the first run fails: a loaded
# machine breaks the sound now and then, a cleanup that loses the result
# fails every run.
PATH="$work/bin:$PATH" ZEMB_LAUNCH_SERVER=pulseaudio "$source_dir/tests/player/second-run.sh" \
    "$source_dir/tests/player/launch-end-test.sh" "$play" "$source_dir" "$media_dir" sound-after-4s.avi \
    >"$work/end.out" 2>&1
status=$?
cat "$work/end.out"
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || fail "the end case failed (exit $status) where its server was gone before its cleanup ended it"

for wanted in 0 1; do
    folder_note="$work/folder-$wanted"
    bash -c '
        set -euo pipefail
        . "$1/tests/player/launch-common.sh"
        start_launch_work
        echo "$work" >"$2"
        sleep 60 &
        server_pid=$!
        kill "$server_pid"
        wait "$server_pid" 2>/dev/null || true
        exit "$3"
    ' cleanup-case "$source_dir" "$folder_note" "$wanted"
    status=$?
    [ "$status" -eq "$wanted" ] || fail "a test that exited $wanted ended $status once its server had gone"
    [ -e "$(cat "$folder_note")" ] && fail "the test's folder was left behind"
done
echo "ok"

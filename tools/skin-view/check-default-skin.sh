#!/usr/bin/env bash
# Looks at a skin's windows on a real X server the way a person would, with
# skin-view: the frame hints, the cut-out shape, the pressed look and action
# of every button, dragging and resizing, the compact and full-screen modes
# and the full-screen idle steps. Made for the Default skin's layout.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24 -wr -nolisten tcp -noreset" \
#     tools/skin-view/check-default-skin.sh build/tools/skin-view/skin-view build/Skins/Default.vsk [FOLDER]
#
# The server must have a white root (-wr) and no window manager. Pictures of
# each step are left in FOLDER (a temporary folder by default, removed at the
# end). Exits 0 when every check holds, 77 when a tool is missing.
set -euo pipefail

viewer=${1:?skin-view program}
skin=${2:?skin}
keep=${3:-}
for tool in xdotool xprop xwininfo import convert compare; do
    command -v "$tool" >/dev/null || { echo "skip: $tool is missing" >&2; exit 77; }
done
work=${keep:-$(mktemp -d)}
mkdir -p "$work"
log=$work/viewer.log
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -z "$keep" ] && rm -rf "$work"
    return 0
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- viewer output:" >&2
    cat "$log" "$work/viewer.err" >&2 || true
    exit 1
}
pass() { echo "ok: $*"; }

start_viewer() {
    : >"$log"
    "$viewer" "$skin" "$@" >"$log" 2>"$work/viewer.err" &
    pid=$!
}

# Waits up to 30 s (a loaded machine is slow to take screenshots) for
# something to hold; a check that is already true returns at once.
eventually() {
    local what=$1
    shift
    for _ in $(seq 600); do
        "$@" && return 0
        sleep 0.05
    done
    fail "$what"
}
has_line() { grep -q -- "$1" "$log"; }
lines() { grep -c -- "$1" "$log" || true; }
more_lines() { [ "$(lines "$1")" -gt "$2" ]; }
map_state() { xwininfo -id "$1" | awk -F': *' '/Map State/ {print $2}'; }
is_mapped() { [ "$(map_state "$1")" = "$2" ]; }
origin() { xwininfo -id "$1" | awk -F': *' '/Absolute upper-left X/ {x=$2} /Absolute upper-left Y/ {y=$2} END {print x, y}'; }
size() { xwininfo -id "$1" | awk -F': *' '/Width/ {w=$2} /Height/ {h=$2} END {print w, h}'; }
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
root_pixel() {
    import -window root "$work/root.png"
    pixel "$work/root.png" "$1" "$2"
}
root_white() { [ "$(root_pixel "$1" "$2")" = "srgb(255,255,255)" ]; }
root_not_white() { ! root_white "$1" "$2"; }
window_id() { awk -v role="$1" '$1 == "window" && $3 == role {print $5; exit}' "$log"; }
button() { awk -v role="$1" -v name="$2" '$1 == "button" && $2 == role && $3 == name {print $4, $5, $6, $7, $9; exit}' "$log"; }
crop() {
    import -window "$1" "$work/shot.png"
    convert "$work/shot.png" -crop "$2" +repage "$3"
}
differs() { ! compare -metric AE "$1" "$2" null: 2>/dev/null; }
region_differs() {
    crop "$1" "$2" "$work/now.png"
    differs "$work/now.png" "$3"
}

# ---- the main window as it comes up
start_viewer --save "$work/composed" --idle-ms 0
eventually "the viewer saves what it composed" has_line "saved .*MAIN.png"
main=$(window_id MAIN)
compact=$(window_id COMPACT)
controls=$(window_id FULLSCREEN)
eventually "MAIN is mapped" is_mapped "$main" IsViewable
for id in "$main" "$compact" "$controls"; do
    hints=$(xprop -id "$id" _MOTIF_WM_HINTS)
    [ "$hints" = "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0" ] || fail "frame hints of $id: $hints"
done
pass "_MOTIF_WM_HINTS = 0x2, 0x0, 0x0, 0x0, 0x0 on MAIN, COMPACT and FULLSCREEN"
[ "$(xprop -id "$main" WM_NAME)" = 'WM_NAME(STRING) = "Zemb Player"' ] || fail "MAIN's title"
read -r mx my < <(origin "$main")
read -r mw mh < <(size "$main")

# The shape: the rounded corners and the closed drawer's strip are cut out,
# the rest is the window.
root_white $((mx - 3)) $((my - 3)) || fail "the root is not white (run the server with -wr)"
root_white "$mx" "$my" || fail "the top-left corner is not cut out"
root_white $((mx + mw - 1)) "$my" || fail "the top-right corner is not cut out"
root_white $((mx + mw / 2)) $((my + mh - 5)) || fail "the closed drawer's strip is not cut out"
root_not_white $((mx + mw / 2)) $((my + 14)) || fail "the title band is cut out"
root_not_white $((mx + 2)) $((my + mh / 2)) || fail "the left edge is cut out"
pass "the shape follows the mask colour"

# What the window shows equals what it composed, inside the shape. The
# viewer saves its pixels before the server has the paint, so the screen is
# read until it shows them.
convert "$work/composed/MAIN.png" -alpha extract "$work/main-mask.png"
convert "$work/composed/MAIN.png" -background black -alpha remove "$work/main-composed.png"
shows_composed() {
    import -window "$main" "$work/main-shot.png"
    convert "$work/main-shot.png" -alpha off "$work/main-mask.png" -compose CopyOpacity -composite \
        -background black -alpha remove "$work/main-shown.png"
    compare -metric AE "$work/main-shown.png" "$work/main-composed.png" null: >"$work/main-differing" 2>&1 || true
    [ "$(cat "$work/main-differing")" = "0" ]
}
eventually "the window shows the pixels it composed (pixels differing: see $work/main-differing)" shows_composed
pass "the window's picture equals its composed pixels inside the shape"

# ---- every button: the pressed look on the screen, then its action
# press_button ROLE NAME WINDOW ACTION [DX DY]: DX, DY is how far a stretched
# window moved the button from its place at the skin size.
press_button() {
    local role=$1 name=$2 id=$3 expected=$4 shiftx=${5:-0} shifty=${6:-0}
    local bx by bw bh ox oy
    read -r bx by bw bh _ < <(button "$role" "$name")
    [ -n "$bx" ] || fail "no button $role $name"
    bx=$((bx + shiftx))
    by=$((by + shifty))
    read -r ox oy < <(origin "$id")
    local cx=$((ox + bx + bw / 2)) cy=$((oy + by + bh / 2))
    local region="${bw}x${bh}+${bx}+${by}"
    xdotool mousemove "$cx" "$cy"
    sleep 0.1
    crop "$id" "$region" "$work/$role-$name-over.png"
    local before
    before=$(lines "^action $expected ")
    xdotool mousedown 1
    eventually "$role $name shows its pressed look" region_differs "$id" "$region" "$work/$role-$name-over.png"
    crop "$id" "$region" "$work/$role-$name-pressed.png"
    xdotool mouseup 1
    eventually "$role $name reports action $expected" more_lines "^action $expected " "$before"
    pass "$role $name: pressed look, action $expected"
}

# A second press on the same spot soon after the first is a double click,
# which the windows take as nothing; so the repeated presses wait.
for pair in MENU:2 REWIND:3 STOP:4 FASTFORWARD:8 LOAD:9 PLAY_PAUSE:5 PLAY_PAUSE:6 MINIMIZE:1; do
    [ "$pair" = PLAY_PAUSE:6 ] && sleep 0.5
    press_button MAIN "${pair%%:*}" "$main" "${pair##*:}"
done
# A click on the drawer's handle slides the drawer out below the deck, and
# the window's outline follows it; a second click slides it back.
read -r mx my < <(origin "$main")
press_button MAIN DRAWER "$main" 13
eventually "the drawer shows below the deck" root_not_white $((mx + mw / 2)) $((my + mh - 5))
sleep 0.5
press_button MAIN DRAWER "$main" 13
eventually "the drawer goes back" root_white $((mx + mw / 2)) $((my + mh - 5))
pass "the drawer slides out and back"

# ---- dragging the title band moves the window
read -r mx my < <(origin "$main")
xdotool mousemove $((mx + 200)) $((my + 14)) mousedown 1 mousemove $((mx + 220)) $((my + 24)) \
    mousemove $((mx + 240)) $((my + 39)) mouseup 1
moved_to() { [ "$(origin "$main")" = "$1" ]; }
eventually "the title drag moves the window" moved_to "$((mx + 40)) $((my + 25))"
pass "dragging the title band moves the window by the drag"

# ---- a RESIZE drag stretches the window by its policy
read -r mx my < <(origin "$main")
read -r gx gy gw gh _ < <(button MAIN RESIZE)
xdotool mousemove $((mx + gx + gw / 2)) $((my + gy + gh / 2)) mousedown 1 \
    mousemove $((mx + gx + 50)) $((my + gy + 30)) mousemove $((mx + gx + gw / 2 + 100)) $((my + gy + gh / 2 + 60)) mouseup 1
eventually "the RESIZE drag reports the new size" has_line "^resized MAIN $((mw + 100)) $((mh + 60)) "
sized() { [ "$(size "$main")" = "$1" ]; }
eventually "the window takes the new size" sized "$((mw + 100)) $((mh + 60))"
eventually "the stretched deck is drawn" root_not_white $((mx + mw + 90)) $((my + mh + 60 - 40))
root_white $((mx + mw / 2)) $((my + mh + 60 - 5)) || fail "the stretched window's drawer strip is not cut out"
import -window "$main" "$work/main-stretched.png"
pass "a RESIZE drag stretches the window to $((mw + 100))x$((mh + 60))"

# ---- compact mode and back (the stretched window moved its right-hand
# deck buttons by the growth)
press_button MAIN COMPACT "$main" 11 100 60
eventually "the compact window shows" is_mapped "$compact" IsViewable
eventually "MAIN goes" is_mapped "$main" IsUnMapped
[ "$(origin "$compact")" = "$(origin "$main")" ] || fail "the compact window is not where MAIN was"
import -window "$compact" "$work/compact.png"
press_button COMPACT COMPACT "$compact" 11
eventually "MAIN comes back" is_mapped "$main" IsViewable
pass "compact mode and back"

# ---- full screen: covers the screen, a left press shows the controls and
# their FULLSCREEN button ends it. This run has no idle steps: a loaded
# machine may spend longer on a screenshot than the controls stay up. The
# idle steps are looked at below, by a viewer of their own.
press_button MAIN FULLSCREEN "$main" 10 100 60
eventually "full screen begins" has_line "^fullscreen on "
full=$(awk '/^fullscreen on/ {print $4}' "$log" | tail -1)
eventually "the full-screen window is mapped" is_mapped "$full" IsViewable
[ "$(origin "$full")" = "0 0" ] || fail "the full-screen window is not at (0, 0)"
[ "$(size "$full")" = "$(xwininfo -root | awk -F': *' '/Width/ {w=$2} /Height/ {h=$2} END {print w, h}')" ] ||
    fail "the full-screen window does not cover the screen"
is_mapped "$main" IsUnMapped || fail "MAIN stays in full screen"
pass "full screen covers the screen"
xdotool mousemove 640 500 click 1
eventually "a left press shows the controls" is_mapped "$controls" IsViewable
press_button FULLSCREEN FULLSCREEN "$controls" 10
eventually "full screen ends" has_line "^fullscreen off"
eventually "MAIN comes back after full screen" is_mapped "$main" IsViewable
pass "full screen ends from its controls"

# ---- closing (the title's right-hand buttons moved with the growth)
press_button MAIN CLOSE "$main" 0 100 0
eventually "the viewer ends" has_line "^exit"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && fail "the viewer does not end after CLOSE"
wait "$pid" || fail "the viewer ended with an error"
pid=
pass "CLOSE ends the viewer"

# ---- setVideoSize grows the window around the video by its margins
start_viewer --video 640x480
eventually "the viewer shows MAIN" has_line "^window 0 MAIN"
main=$(window_id MAIN)
eventually "MAIN is mapped" is_mapped "$main" IsViewable
[ "$(size "$main")" = "656 620" ] || fail "a 640x480 video gives a $(size "$main") window, not 656x620"
import -window "$main" "$work/main-video.png"
pass "setVideoSize(640, 480) makes the window 656x620"
# An archive is unpacked into a folder of the viewer's, which goes with it
# even when a signal ends it.
unpacked=$(awk '$1 == "folder" {print $2; exit}' "$log")
if [ -f "$skin" ]; then
    [ -n "$unpacked" ] && [ -d "$unpacked" ] || fail "the viewer names no unpacked folder of the archive"
fi
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=
if [ -n "$unpacked" ]; then
    [ ! -e "$unpacked" ] || fail "the unpacked folder $unpacked is left behind when the viewer is killed"
    pass "a viewer ended by a signal removes its unpacked folder"
fi

# ---- full-screen idle steps: the sixth blanks the pointer and hides the
# controls; a move brings the pointer back, a left press the controls. Only
# quick looks run while the steps count (4.2 s until the hiding).
start_viewer --fullscreen --state 1 --idle-ms 700
eventually "full screen begins" has_line "^fullscreen on "
controls=$(awk '/^fullscreen on/ {for (i = 1; i < NF; ++i) if ($i == "controls") print $(i + 1)}' "$log" | tail -1)
[ -n "$controls" ] || fail "no full-screen controls window"
blank_before=$(lines "^idle on cursor blank controls hidden")
xdotool mousemove 640 500 click 1
eventually "a left press shows the controls" is_mapped "$controls" IsViewable
eventually "six idle steps blank the pointer and hide the controls" \
    more_lines "^idle on cursor blank controls hidden" "$blank_before"
eventually "the controls window is unmapped when idle" is_mapped "$controls" IsUnMapped
pass "idle: the pointer is blank and the controls window unmapped"
arrow_before=$(lines "^idle off cursor arrow")
xdotool mousemove 700 520
eventually "a move brings the pointer back" more_lines "^idle off cursor arrow" "$arrow_before"
xdotool click 1
eventually "a left press brings the controls back" is_mapped "$controls" IsViewable
pass "a move brings the pointer back, a left press the controls"
echo "all checks hold"

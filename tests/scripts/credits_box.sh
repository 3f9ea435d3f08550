#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program's start on a virtual X screen of 1024 by 768: the credits box
# comes up centred with the keyboard focus and drawn; Escape ends the program
# with 0 before any main window; the Website button (clicked, or reached with
# Tab and pressed with Space) hands exactly the web address to xdg-open and
# ends the program with 0; Enter opens the main window, 640 by 480 at
# (192, 144).
#
#   bash credits_box.sh BUILD_DIR SOURCE_DIR
set -u

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "--- $*"; }

[ $# -ge 1 ] || fail "usage: bash credits_box.sh BUILD_DIR SOURCE_DIR"
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || fail "no build folder $1"
for tool in Xvfb xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (packages xvfb, xdotool, x11-utils, imagemagick)"
done

PACKED=$BUILD_DIR/dravelin
PROG=$PACKED
[ -x "$PROG" ] || PROG=$BUILD_DIR/dravelin-bare
[ -x "$PROG" ] || fail "neither $BUILD_DIR/dravelin nor $BUILD_DIR/dravelin-bare has been built"
WEB=$(sed -n 's/^DRAVELIN_AUTHOR_WEB:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null)
[ -n "$WEB" ] || fail "DRAVELIN_AUTHOR_WEB is not in $BUILD_DIR/CMakeCache.txt"

WORK=$(mktemp -d "${TMPDIR:-/tmp}/credits_box.XXXXXX") || fail "cannot make a temporary folder"
XVFB_PID=
PROG_PID=
cleanup() {
    [ -n "$PROG_PID" ] && kill "$PROG_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the X server, on a display number it picks itself
. "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.bash"
start_xvfb
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
note "Xvfb on $DISPLAY; program $PROG; web address $WEB"

# ---- a stand-in for xdg-open that records its arguments
mkdir -p "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
{ printf 'argc=%s\n' "\$#"; for a in "\$@"; do printf 'arg=%s\n' "\$a"; done; } >"$WORK/xdg-open.tmp"
mv "$WORK/xdg-open.tmp" "$WORK/xdg-open.log"
EOF
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

# ---- helpers

# Geometry of a window as "X Y W H" (outer, in screen pixels).
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { if (w != "") print x, y, w, h }'
}

# Visible windows of the program (its box and its main window share the title).
windows() { xdotool search --onlyvisible --name '^Dravelin Jukebox$' 2>/dev/null; }

# Is one of the visible windows a 640 by 480 one? Prints its id.
main_window() {
    local w g
    for w in $(windows); do
        g=$(geometry "$w")
        case "$g" in *" 640 480") echo "$w"; return 0 ;; esac
    done
    return 1
}

# Starts the program in a fresh folder of its own.
start() {
    RUN=$WORK/$1
    mkdir -p "$RUN"
    rm -f "$WORK/xdg-open.log"
    (cd "$RUN" && exec "$2" >"$RUN/output.txt" 2>&1) &
    PROG_PID=$!
}

# Waits for the credits box; sets BOX and BOX_GEOMETRY. The box must be
# centred on the screen and hold the keyboard focus.
wait_for_box() {
    BOX=
    for _ in $(seq 150); do
        BOX=$(windows | head -n 1)
        [ -n "$BOX" ] && break
        kill -0 "$PROG_PID" 2>/dev/null || fail "$1: the program ended without showing the credits box: $(cat "$RUN/output.txt")"
        sleep 0.1
    done
    [ -n "$BOX" ] || fail "$1: no credits box within 15 s"
    BOX_GEOMETRY=$(geometry "$BOX")
    read -r bx by bw bh <<<"$BOX_GEOMETRY"
    [ -n "$bh" ] || fail "$1: cannot read the credits box's geometry"
    [ "$bw" -lt 640 ] && [ "$bh" -lt 480 ] || fail "$1: the first window is ${bw}x${bh}, not a small box"
    local dx=$((bx - (1024 - bw) / 2)) dy=$((by - (768 - bh) / 2))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] || fail "$1: the box at ($bx, $by), ${bw}x${bh}, is not centred on the screen"
    local focus=
    for _ in $(seq 50); do
        focus=$(xdotool getwindowfocus 2>/dev/null)
        [ "$focus" = "$BOX" ] && break
        sleep 0.1
    done
    [ "$focus" = "$BOX" ] || fail "$1: the credits box does not have the keyboard focus (focus: $focus)"
    sleep 0.3  # a click right after the focus arrives is taken as the focusing click
}

# Waits up to $2 seconds for the program to end; checks that no main window
# opened meanwhile and that the exit code is 0.
wait_for_end() {
    local steps=$(($2 * 10))
    for _ in $(seq "$steps"); do
        kill -0 "$PROG_PID" 2>/dev/null || break
        main_window >/dev/null && fail "$1: a main window opened"
        sleep 0.1
    done
    kill -0 "$PROG_PID" 2>/dev/null && fail "$1: the program did not end within $2 s"
    wait "$PROG_PID"
    local rc=$?
    PROG_PID=
    [ "$rc" -eq 0 ] || fail "$1: the program ended with exit code $rc: $(cat "$RUN/output.txt")"
    for f in playlist.dat playname.dat; do
        [ -e "$RUN/$f" ] && fail "$1: $f was written, so the jukebox went on past the credits box"
    done
    return 0
}

# Waits for the stand-in xdg-open; it must have been given the web address
# as its one argument.
expect_web_opened() {
    for _ in $(seq 100); do
        [ -e "$WORK/xdg-open.log" ] && break
        sleep 0.1
    done
    [ -e "$WORK/xdg-open.log" ] || fail "$1: xdg-open was not started within 10 s"
    local want
    want=$(printf 'argc=1\narg=%s' "$WEB")
    [ "$(cat "$WORK/xdg-open.log")" = "$want" ] ||
        fail "$1: xdg-open was given $(tr '\n' ' ' <"$WORK/xdg-open.log"), not the one argument $WEB"
}

# ---- the box is there and drawn; Escape ends the program
start escape "$PROG"
wait_for_box "Escape"
note "credits box $BOX at $BOX_GEOMETRY"
import -window root "$WORK/screen.png" || fail "import could not take a screenshot"
read -r bx by bw bh <<<"$BOX_GEOMETRY"
convert "$WORK/screen.png" -crop "${bw}x${bh}+${bx}+${by}" +repage "$WORK/box.png" || fail "cannot cut the box from the screenshot"
colours=$(convert "$WORK/box.png" -format '%k' info:)
[ "$colours" -ge 8 ] || fail "the credits box looks blank: $colours colours"
# most of it is the light grey dialog face
face=$(convert "$WORK/box.png" -format %c histogram:info:- | awk '/#C0C0C0/ { sub(":", "", $1); print $1 }')
[ "${face:-0}" -ge $((bw * bh / 3)) ] || fail "the credits box is not drawn on the grey dialog face ($face pixels of $((bw * bh)))"
# and it shows text: dark pixels in the middle band where the lines stand
dark=$(convert "$WORK/box.png" -crop "$((bw - 60))x60+50+$((bh / 3))" +repage -threshold 25% -negate -format '%[fx:round(mean*w*h)]' info:)
[ "${dark:-0}" -ge 200 ] || fail "the credits box shows no text ($dark dark pixels)"
mkdir -p "$BUILD_DIR/screenshots" && cp "$WORK/box.png" "$BUILD_DIR/screenshots/credits_box.png"
xdotool key Escape
wait_for_end "Escape" 10
[ -e "$WORK/xdg-open.log" ] && fail "Escape opened the web address"
note "Escape ends the program with 0"

# ---- Website by a click
start website-click "$PROG"
wait_for_box "Website click"
read -r bx by bw bh <<<"$BOX_GEOMETRY"
# The buttons stand in one row centred in the box, their middle 28 pixels
# above its bottom edge, 10 apart and at least 88 wide: the second one lies
# from 5 to at least 93 pixels right of the middle.
xdotool mousemove --window "$BOX" $((bw / 2 + 49)) $((bh - 28)) click 1
expect_web_opened "Website click"
wait_for_end "Website click" 10
note "a click on Website opens $WEB and ends the program with 0"

# ---- Website by the keyboard
start website-keys "$PROG"
wait_for_box "Website keys"
xdotool key Tab space
expect_web_opened "Website by Tab and Space"
wait_for_end "Website by Tab and Space" 10
note "Tab and Space on Website open $WEB and end the program with 0"

# ---- Enter: the jukebox starts, its window centred
[ -x "$PACKED" ] || fail "$PACKED is missing: the main window needs the program with its assets packed in (target dravelin_package)"
start enter "$PACKED"
wait_for_box "Enter"
first_box=$BOX
xdotool key Return
MAIN=
for _ in $(seq 150); do
    MAIN=$(main_window) && break
    kill -0 "$PROG_PID" 2>/dev/null || fail "Enter: the program ended instead of opening its window: $(cat "$RUN/output.txt")"
    sleep 0.1
done
[ -n "$MAIN" ] || fail "Enter: no 640 by 480 window within 15 s"
[ "$MAIN" != "$first_box" ] || fail "Enter: the main window is the credits box"
windows | grep -qx "$first_box" && fail "Enter: the credits box is still open beside the main window"
read -r mx my mw mh <<<"$(geometry "$MAIN")"
[ "$mx $my $mw $mh" = "192 144 640 480" ] || fail "Enter: the main window is at ($mx, $my), ${mw}x${mh}, not at (192, 144), 640x480"
note "Enter opens the main window at (192, 144), 640x480"
sleep 0.5
xdotool key ctrl+q
for _ in $(seq 100); do
    kill -0 "$PROG_PID" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$PROG_PID" 2>/dev/null && fail "Ctrl+Q did not end the jukebox within 10 s"
wait "$PROG_PID"
rc=$?
PROG_PID=
[ "$rc" -eq 0 ] || fail "Ctrl+Q ended the jukebox with exit code $rc: $(cat "$RUN/output.txt")"
note "Ctrl+Q ends the jukebox with 0"
echo "credits box: all passed"

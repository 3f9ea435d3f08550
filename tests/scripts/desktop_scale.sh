#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The desktop's own scale on a 2560 by 1440 screen, where the screen's size
# alone keeps the jukebox at 1:
#  - with Xft.dpi 192 in the X resources the credits box, the main window
#    and a message box are all twice as large, each the picture at scale 1
#    with every pixel doubled, and a click on the doubled credits box presses
#    the button under it;
#  - GDK_SCALE=2 does the same;
#  - Xft.dpi 384 asks for 4, of which the screen holds 3 (1920 by 1440);
#  - without either the jukebox stays at 1, as before.
# The screenshots are kept in the build folder's screenshots/.
#
#   bash desktop_scale.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: no build folder $1" >&2; exit 1; }
. "$(dirname "$0")/xvfb_lib.bash"
PROG=$BUILD_DIR/dravelin
[ -x "$PROG" ] || fail "$PROG must be built (target dravelin_package)"
command -v xrdb >/dev/null || fail "xrdb is not installed (package x11-xserver-utils)"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER GDK_SCALE
SHOTS=$BUILD_DIR/screenshots
mkdir -p "$SHOTS"
WEB=$(sed -n 's/^DRAVELIN_AUTHOR_WEB:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt" 2>/dev/null)
[ -n "$WEB" ] || fail "DRAVELIN_AUTHOR_WEB is not in $BUILD_DIR/CMakeCache.txt"
# a stand-in for the desktop's web handler, which notes what it was given
mkdir -p "$WORK/bin"
cat >"$WORK/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >"$WORK/xdg-open.log"
EOF
chmod +x "$WORK/bin/xdg-open"
export PATH="$WORK/bin:$PATH"

shot() { # FILE X Y W H: that part of the screen
    import -window root "$WORK/screen.png" || fail "import could not take a screenshot"
    convert "$WORK/screen.png" -crop "$4x$5+$2+$3" +repage "$1"
}
differ() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }
# same_enlarged NAME SMALL BIG K: BIG is SMALL with every pixel a K by K square
same_enlarged() {
    convert "$2" -sample "$((100 * $4))%" "$WORK/enlarged.png"
    local d
    d=$(differ "$WORK/enlarged.png" "$3")
    [ "$d" -eq 0 ] || fail "$1 at $4 times the size differs from the one at 1 enlarged in $d pixels"
}

# session NAME: the credits box and the main window as the program shows
# them on this screen, as NAME-credits.png and NAME-main.png in SHOTS, their
# sizes in BOX_W BOX_H and MAIN_W MAIN_H; the program is left with Ctrl+Q.
session() {
    start "$1" "$PROG"
    xdotool mousemove 5 5  # far from every window: no pointer drawn, no sparkle
    wait_window "$1: the credits box" '^Dravelin Jukebox$'
    wait_focus "$1: the credits box"
    local box=$WIN bx by
    read -r bx by BOX_W BOX_H <<<"$(geometry "$box")"
    shot "$SHOTS/$1-credits.png" "$bx" "$by" "$BOX_W" "$BOX_H"
    xdotool key Return
    MAIN=
    for _ in $(seq 150); do
        for w in $(xdotool search --onlyvisible --name '^Dravelin Jukebox$' 2>/dev/null); do
            [ "$w" = "$box" ] && continue
            read -r MAIN_X MAIN_Y MAIN_W MAIN_H <<<"$(geometry "$w")"
            MAIN=$w
        done
        [ -n "$MAIN" ] && break
        sleep 0.1
    done
    [ -n "$MAIN" ] || fail "$1: no main window"
    sleep 1
    shot "$SHOTS/$1-main.png" "$MAIN_X" "$MAIN_Y" "$MAIN_W" "$MAIN_H"
    xdotool key ctrl+q
    wait_end "$1: Ctrl+Q" 10
    [ "$RC" -eq 0 ] || fail "$1: exit code $RC"
}

# error_box NAME: a message box (a playlist that ends too soon), as
# NAME-error.png in SHOTS; answered with Return.
error_box() {
    mkdir -p "$WORK/$1"
    printf 'abc\r\n' >"$WORK/$1/playlist.dat"
    printf 'Song # 1\r\n' >"$WORK/$1/playname.dat"
    start "$1" "$PROG"
    xdotool mousemove 5 5
    answer_credits
    wait_window "$1: the error box" '^ERROR$'
    wait_focus "$1: the error box"
    local ex ey ew eh
    read -r ex ey ew eh <<<"$(geometry "$WIN")"
    shot "$SHOTS/$1-error.png" "$ex" "$ey" "$ew" "$eh"
    xdotool key Return
    wait_end "$1: the error box answered" 10
    [ "$RC" -eq 1 ] || fail "$1: the error box ended the program with $RC, not 1"
}

start_xvfb 2560x1440x24

# ---- scale 1: the screen's size alone
session one
[ "$MAIN_W $MAIN_H" = "640 480" ] || fail "without a desktop scale the window is ${MAIN_W}x$MAIN_H"
[ "$MAIN_X $MAIN_Y" = "960 480" ] || fail "the window stands at ($MAIN_X, $MAIN_Y), not centred"
ONE_BOX_W=$BOX_W ONE_BOX_H=$BOX_H
error_box one
note "2560x1440, no desktop scale: the box ${BOX_W}x$BOX_H, the window 640x480, as before"

# ---- Xft.dpi 192: scale 2
echo 'Xft.dpi: 192' | xrdb -nocpp -merge || fail "xrdb cannot set Xft.dpi"
session two
[ "$MAIN_W $MAIN_H" = "1280 960" ] || fail "at Xft.dpi 192 the window is ${MAIN_W}x$MAIN_H, not 1280x960"
[ "$MAIN_X $MAIN_Y" = "640 240" ] || fail "at Xft.dpi 192 the window stands at ($MAIN_X, $MAIN_Y), not centred"
[ "$BOX_W $BOX_H" = "$((2 * ONE_BOX_W)) $((2 * ONE_BOX_H))" ] ||
    fail "at Xft.dpi 192 the credits box is ${BOX_W}x$BOX_H, not twice ${ONE_BOX_W}x$ONE_BOX_H"
same_enlarged "the credits box" "$SHOTS/one-credits.png" "$SHOTS/two-credits.png" 2
same_enlarged "the main window" "$SHOTS/one-main.png" "$SHOTS/two-main.png" 2
error_box two
same_enlarged "the error box" "$SHOTS/one-error.png" "$SHOTS/two-error.png" 2
note "Xft.dpi 192: the credits box ${BOX_W}x$BOX_H, the window 1280x960 at (640, 240), the error box: each the picture at 1 doubled"

# a click on the doubled box: Website, where the box at 1 has it doubled
start click "$PROG"
xdotool mousemove 5 5
wait_window "the doubled credits box" '^Dravelin Jukebox$'
wait_focus "the doubled credits box"
sleep 0.3
xdotool mousemove --window "$WIN" $((2 * (ONE_BOX_W / 2 + 49))) $((2 * (ONE_BOX_H - 28))) click 1
wait_end "Website on the doubled box" 10
[ "$RC" -eq 0 ] || fail "Website on the doubled box: exit code $RC"
[ "$(cat "$WORK/xdg-open.log" 2>/dev/null)" = "$WEB" ] || fail "a click on the doubled Website button did not open $WEB"
note "a click on the doubled box's Website button opens $WEB"

# ---- GDK_SCALE, and a scale the screen cannot hold
printf 'Xft.dpi:\t96\n' | xrdb -nocpp -load || fail "xrdb cannot set Xft.dpi"
GDK_SCALE=2 session gdk
[ "$MAIN_W $MAIN_H" = "1280 960" ] || fail "with GDK_SCALE=2 the window is ${MAIN_W}x$MAIN_H"
same_enlarged "the main window with GDK_SCALE=2" "$SHOTS/one-main.png" "$SHOTS/gdk-main.png" 2
printf 'Xft.dpi:\t384\n' | xrdb -nocpp -load || fail "xrdb cannot set Xft.dpi"
session four
[ "$MAIN_W $MAIN_H" = "1920 1440" ] || fail "at Xft.dpi 384 the window is ${MAIN_W}x$MAIN_H, not 1920x1440"
[ "$BOX_W $BOX_H" = "$((3 * ONE_BOX_W)) $((3 * ONE_BOX_H))" ] || fail "at Xft.dpi 384 the credits box is ${BOX_W}x$BOX_H"
same_enlarged "the main window at Xft.dpi 384" "$SHOTS/one-main.png" "$SHOTS/four-main.png" 3
note "GDK_SCALE=2: 1280x960; Xft.dpi 384: 3, what the screen holds (1920x1440)"
exit 0

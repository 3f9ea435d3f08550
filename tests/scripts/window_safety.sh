#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The real program's window under X, on the edges of its life:
#  - with no display at all it says so in one line and ends with 1 at once;
#  - the running program has no OpenGL library loaded (frames go through the
#    window surface);
#  - a pointer that left the window counts as outside: no label stays lit
#    and no pointer stays drawn, where the X server never refreshes the
#    pointer's global position (Xvfb with xdotool);
#  - SIGTERM, SIGINT and SIGHUP, and the display lost, save the playlist's
#    position and marks as they are in memory, remove the run's private
#    folder and end with the signal's status (1 for the lost display);
#  - SIGPIPE is ignored: the program goes on;
#  - on a 3840 by 2160 screen the window is twice as large, and its picture
#    is the one at scale 1, pixel for pixel, every pixel doubled.
#
#   bash window_safety.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: no build folder $1" >&2; exit 1; }
. "$(dirname "$0")/xvfb_lib.bash"
PROG=$BUILD_DIR/dravelin
[ -x "$PROG" ] || fail "$PROG must be built (target dravelin_package)"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
SHOTS=$BUILD_DIR/screenshots
mkdir -p "$SHOTS"

# ---- no display
mkdir -p "$WORK/nodisplay"
start_ms=$(date +%s%3N)
(cd "$WORK/nodisplay" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$PROG" >out.txt 2>err.txt)
rc=$?
took=$(($(date +%s%3N) - start_ms))
[ "$rc" -eq 1 ] || fail "no display: exit code $rc, not 1 ($(cat "$WORK/nodisplay/err.txt"))"
[ "$took" -lt 1000 ] || fail "no display: the program took $took ms to end"
[ "$(cat "$WORK/nodisplay/err.txt")" = "dravelin: no display: set DISPLAY or WAYLAND_DISPLAY" ] ||
    fail "no display: standard error says: $(cat "$WORK/nodisplay/err.txt")"
note "no display: one line and exit code 1 in $took ms"
# a display named but not there: no invisible stand-in either
(cd "$WORK/nodisplay" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:65000 timeout 10 "$PROG" >out.txt 2>err.txt)
rc=$?
[ "$rc" -eq 1 ] || fail "a display that is not there: exit code $rc, not 1 ($(cat "$WORK/nodisplay/err.txt"))"
grep -q '^dravelin: no display: the X display :65000 cannot be opened$' "$WORK/nodisplay/err.txt" ||
    fail "a display that is not there: standard error says: $(cat "$WORK/nodisplay/err.txt")"
note "a display that is not there: said so, exit code 1"

start_xvfb 1024x768x24

# window_shot FILE: the main window's picture.
window_shot() {
    import -window root "$WORK/screen.png" || fail "import could not take a screenshot"
    convert "$WORK/screen.png" -crop "${2:-640}x${3:-480}+$MAIN_X+$MAIN_Y" +repage "$1"
}
differ() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{ print int($1) }'; }

# ---- no OpenGL, and the pointer that left the window
start pointer "$PROG"
wait_window "the credits box" '^Dravelin Jukebox$'
sleep 0.3
maps=$(grep -E 'libLLVM|libGL|libEGL|libgallium|_dri\.so' "/proc/$PROG_PID/maps" | awk '{ print $NF }' | sort -u)
[ -z "$maps" ] || fail "with the credits box up the program has OpenGL libraries loaded: $maps"
xdotool mousemove 5 5  # well outside where the main window comes
answer_credits
wait_main
sleep 1
maps=$(grep -E 'libLLVM|libGL|libEGL|libgallium|_dri\.so' "/proc/$PROG_PID/maps" | awk '{ print $NF }' | sort -u)
[ -z "$maps" ] || fail "the running program has OpenGL libraries loaded: $maps"
note "no OpenGL library in the running program"
window_shot "$SHOTS/pointer-never-in.png"
xdotool key ctrl+q
wait_end "Ctrl+Q" 10
[ "$RC" -eq 0 ] || fail "Ctrl+Q: exit code $RC"

# The main window opens under the pointer, which rests where the Play label
# (item 0: glyph at column 22, row 12) comes: the program reads the pointer's
# global position there before the window's own events report it, and the X
# server never refreshes that position once the pointer leaves.
start pointer-left "$PROG"
wait_window "the credits box" '^Dravelin Jukebox$'
xdotool mousemove $((192 + 1 + 16 * 23 + 8)) $((144 + 1 + 16 * 12 + 8))
answer_credits
wait_main
sleep 1
window_shot "$WORK/pointer-in.png"
[ "$(differ "$SHOTS/pointer-never-in.png" "$WORK/pointer-in.png")" -gt 50 ] ||
    fail "the pointer over the Play label changes nothing on the screen"
xdotool mousemove 5 5
sleep 5  # the sparkles die away
window_shot "$SHOTS/pointer-left.png"
d=$(differ "$SHOTS/pointer-never-in.png" "$SHOTS/pointer-left.png")
[ "$d" -eq 0 ] || fail "after the pointer left the window, $d pixels still differ (a lit label or a drawn pointer)"
note "a pointer that left the window leaves no lit label and no drawn pointer"
xdotool key ctrl+q
wait_end "Ctrl+Q" 10
[ "$RC" -eq 0 ] || fail "Ctrl+Q: exit code $RC"

# ---- signals and the lost display: play, Next twice, then the end
# play_and_move NAME: starts the program and leaves it at position 3 with
# songs 1 and 2 marked played, the files still as at the start.
play_and_move() {
    start "$1" "$PROG"
    answer_credits
    wait_main
    sleep 0.5
    click $((16 * 22 + 40)) $((16 * 12 + 8))  # Play
    sleep 0.5
    click $((16 * 22 + 40)) $((16 * 14 + 8))  # Next
    sleep 0.5
    click $((16 * 22 + 40)) $((16 * 14 + 8))  # Next
    sleep 0.5
    [ "$(sed -n 1p "$RUN/playlist.dat" | tr -d '\r')" = "1" ] || fail "$1: playlist.dat was written before the end"
}
expect_saved() {
    local pos marks
    pos=$(sed -n 1p "$RUN/playlist.dat" | tr -d '\r')
    marks=$(sed -n 2,4p "$RUN/playlist.dat" | tr -d '\r' | tr '\n' ' ')
    [ "$pos" = "3" ] || fail "$1: the saved position is $pos, not 3"
    [ "$marks" = "1,1 2,1 3,0 " ] || fail "$1: the saved marks are $marks, not 1,1 2,1 3,0"
    grep -q 'terminate called' "$RUN/output.txt" && fail "$1: the program aborted"
    return 0
}
# the private folders are made here, as in a desktop session's runtime folder
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
expect_no_folder() {
    local left
    left=$(ls -A "$XDG_RUNTIME_DIR")
    [ -z "$left" ] || fail "$1: the run's private folder is left behind: $left"
}
for sig in TERM INT HUP; do
    play_and_move "sig$sig"
    [ -n "$(ls -A "$XDG_RUNTIME_DIR")" ] || fail "SIG$sig: no private folder while playing"
    kill -s "$sig" "$PROG_PID"
    wait_end "SIG$sig" 10
    want=$((128 + $(kill -l "$sig")))
    [ "$RC" -eq "$want" ] || fail "SIG$sig: exit status $RC, not $want: $(cat "$RUN/output.txt")"
    expect_saved "SIG$sig"
    expect_no_folder "SIG$sig"
    note "SIG$sig saves position 3 and the marks, removes the private folder, and ends with $RC"
done

start sigpipe "$PROG"
answer_credits
wait_main
kill -s PIPE "$PROG_PID"
sleep 1
kill -0 "$PROG_PID" 2>/dev/null || fail "SIGPIPE ended the program: $(cat "$RUN/output.txt")"
xdotool key ctrl+q
wait_end "Ctrl+Q after SIGPIPE" 10
[ "$RC" -eq 0 ] || fail "Ctrl+Q after SIGPIPE: exit code $RC"
expect_no_folder "Ctrl+Q after SIGPIPE"
note "SIGPIPE is ignored"

play_and_move lost-display
kill "$XVFB_PID"
wait "$XVFB_PID" 2>/dev/null
XVFB_PID=
wait_end "the lost display" 10
[ "$RC" -eq 1 ] || fail "the lost display: exit code $RC, not 1: $(cat "$RUN/output.txt")"
expect_saved "the lost display"
expect_no_folder "the lost display"
note "the lost display saves position 3 and the marks, and ends with 1"

unset XDG_RUNTIME_DIR

# ---- twice the size on a 3840 by 2160 screen
start_xvfb 3840x2160x24
start scaled "$PROG"
wait_window "the credits box" '^Dravelin Jukebox$'
xdotool mousemove 5 5
answer_credits
wait_main 1280 960
[ "$MAIN_X $MAIN_Y" = "1280 600" ] || fail "the window at twice the size stands at ($MAIN_X, $MAIN_Y), not centred"
sleep 1
window_shot "$SHOTS/scale-2.png" 1280 960
convert "$SHOTS/scale-2.png" -sample 50% "$WORK/scale-2-down.png"
d=$(differ "$SHOTS/pointer-never-in.png" "$WORK/scale-2-down.png")
[ "$d" -eq 0 ] || fail "the picture at twice the size differs from the one at scale 1 in $d pixels"
convert "$WORK/scale-2-down.png" -sample 200% "$WORK/scale-2-up.png"
d=$(differ "$SHOTS/scale-2.png" "$WORK/scale-2-up.png")
[ "$d" -eq 0 ] || fail "the picture at twice the size is not every pixel doubled ($d pixels differ)"
# the pointer over the Play label at the doubled place lights it
xdotool mousemove $((MAIN_X + 2 * (1 + 16 * 23 + 8))) $((MAIN_Y + 2 * (1 + 16 * 12 + 8)))
sleep 0.5
window_shot "$WORK/scale-2-in.png" 1280 960
convert "$WORK/scale-2-in.png" -sample 50% -crop "64x16+$((16 * 23 + 1))+$((16 * 12 + 1))" +repage "$WORK/label-2.png"
convert "$WORK/pointer-in.png" -crop "64x16+$((16 * 23 + 1))+$((16 * 12 + 1))" +repage "$WORK/label-1.png"
convert "$SHOTS/pointer-never-in.png" -crop "64x16+$((16 * 23 + 1))+$((16 * 12 + 1))" +repage "$WORK/label-0.png"
[ "$(differ "$WORK/label-0.png" "$WORK/label-2.png")" -gt 20 ] || fail "at twice the size the pointer does not light the Play label"
xdotool key ctrl+q
wait_end "Ctrl+Q at twice the size" 10
[ "$RC" -eq 0 ] || fail "Ctrl+Q at twice the size: exit code $RC"
note "3840x2160: the window is 1280x960 at (1280, 600), the picture doubled pixel for pixel"
echo "window safety: all passed"

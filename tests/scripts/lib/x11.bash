# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the whole-program test scripts that install or start the jukebox:
# a virtual X screen of their own and waits for the program's windows. The
# sourcing script defines fail(), WORK (its temporary folder), and APP_PID
# (the program under test, or empty) and kills XVFB_PID when it ends.

# start_xvfb: Xvfb, 1024 by 768, on a display number it picks itself.
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.bash"

# The id of the jukebox's visible 640-pixel-wide main window.
main_window() {
    local w
    for w in $(xdotool search --onlyvisible --name '^Dravelin Jukebox$' 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Width: 640' && { echo "$w"; return 0; }
    done
    return 1
}

# The id of a top-level window by its exact title; SDL's message boxes name
# themselves in a way xdotool's search does not read.
window_named() {
    xwininfo -root -tree 2>/dev/null |
        awk -v n="\"$1\":" 'index($0, n) { print $1; found = 1; exit } END { exit !found }'
}

# wait_for DESCRIPTION COMMAND...: retries COMMAND for up to 15 s; fails if
# the program ends meanwhile.
wait_for() {
    local what=$1
    shift
    for _ in $(seq 150); do
        "$@" >/dev/null 2>&1 && return 0
        kill -0 "$APP_PID" 2>/dev/null || fail "the program ended while waiting for $what: $(cat "$WORK/app.log" 2>/dev/null)"
        sleep 0.1
    done
    fail "timed out waiting for $what"
}

# Waits for the credits box and presses Enter in it, once it holds the
# keyboard focus (a second time if the first was lost); the callers wait for
# what comes next.
start_jukebox() {
    local box focus
    wait_for "the credits box" xdotool search --onlyvisible --name '^Dravelin Jukebox$'
    box=$(xdotool search --onlyvisible --name '^Dravelin Jukebox$' | head -n 1)
    for _ in $(seq 50); do
        focus=$(xdotool getwindowfocus 2>/dev/null)
        [ "$focus" = "$box" ] && break
        sleep 0.1
    done
    sleep 0.3
    xdotool key Return
    for _ in $(seq 50); do
        xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || return 0
        kill -0 "$APP_PID" 2>/dev/null || return 0
        sleep 0.1
    done
    xdotool key Return
}

# Answers the message box BOX with Return; fails unless the program then ends
# within 20 s.
answer_box() {
    for _ in $(seq 20); do
        xdotool windowfocus "$1" 2>/dev/null
        xdotool key Return
        for _ in $(seq 10); do kill -0 "$APP_PID" 2>/dev/null || return 0; sleep 0.1; done
    done
    fail "the program did not end once its message box was answered"
}

# Leaves the jukebox as a user does: Escape, then Y to "Ready To Leave Us So
# Soon"; fails unless it ends with 0. Empties APP_PID. A Y that arrives
# before the question is up is lost, and the next Escape answers no: so the
# pair is tried again until the program ends.
leave_jukebox() {
    local rc
    for _ in $(seq 5); do
        xdotool key Escape
        sleep 0.7
        xdotool key y
        for _ in $(seq 40); do kill -0 "$APP_PID" 2>/dev/null || break 2; sleep 0.1; done
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "the jukebox did not end after Escape and Y"
    wait "$APP_PID"
    rc=$?
    APP_PID=
    [ "$rc" = 0 ] || fail "the jukebox ended with $rc: $(cat "$WORK/app.log")"
}

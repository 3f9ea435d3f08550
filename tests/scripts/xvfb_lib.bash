# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the whole-program scripts: an X server of their own, the
# program started in a folder of its own, and waits for its windows.
# Source it after setting BUILD_DIR; call fail for a failed check.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
note() { echo "--- $*"; }

for tool in Xvfb xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (packages xvfb, xdotool, x11-utils, imagemagick)"
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dravelin-script.XXXXXX") || fail "cannot make a temporary folder"
XVFB_PID=
PROG_PID=
cleanup() {
    [ -n "$PROG_PID" ] && kill -9 "$PROG_PID" 2>/dev/null
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

. "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.bash"

# start NAME PROGRAM: starts the program in the folder $WORK/NAME (made if
# missing); its output goes to $RUN/output.txt.
start() {
    RUN=$WORK/$1
    mkdir -p "$RUN"
    (cd "$RUN" && exec "$2" >"$RUN/output.txt" 2>&1) &
    PROG_PID=$!
}

geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
        END { if (w != "") print x, y, w, h }'
}

# wait_window WHAT TITLE: waits up to 15 s for a visible window with that
# title; sets WIN.
wait_window() {
    WIN=
    for _ in $(seq 150); do
        WIN=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1)
        [ -n "$WIN" ] && return 0
        kill -0 "$PROG_PID" 2>/dev/null || fail "$1: the program ended without showing it: $(cat "$RUN/output.txt")"
        sleep 0.1
    done
    fail "$1: no window titled $2 within 15 s"
}

# wait_focus WHAT: waits until $WIN has the keyboard focus.
wait_focus() {
    for _ in $(seq 50); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$WIN" ] && { sleep 0.2; return 0; }
        sleep 0.1
    done
    fail "$1: window $WIN does not get the keyboard focus"
}

# answer_credits: the credits box comes and Enter takes its default button.
answer_credits() {
    wait_window "the credits box" '^Dravelin Jukebox$'
    wait_focus "the credits box"
    xdotool key Return
}

# wait_main: waits for the 640 by 480 main window (sets MAIN, MAIN_X, MAIN_Y).
wait_main() {
    MAIN=
    for _ in $(seq 150); do
        for w in $(xdotool search --onlyvisible --name '^Dravelin Jukebox$' 2>/dev/null); do
            read -r MAIN_X MAIN_Y mw mh <<<"$(geometry "$w")"
            if [ "$mw" = "${1:-640}" ] && [ "$mh" = "${2:-480}" ]; then MAIN=$w; return 0; fi
        done
        kill -0 "$PROG_PID" 2>/dev/null || fail "the program ended instead of opening its window: $(cat "$RUN/output.txt")"
        sleep 0.1
    done
    fail "no main window within 15 s"
}

# wait_end WHAT SECONDS: waits for the program's end; sets RC.
wait_end() {
    for _ in $(seq $(($2 * 10))); do
        kill -0 "$PROG_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$PROG_PID" 2>/dev/null && fail "$1: the program did not end within $2 s"
    wait "$PROG_PID"
    RC=$?
    PROG_PID=
}

# click X Y: a press and release of the left button at client pixel (X, Y)
# of the main window.
click() {
    xdotool mousemove $((MAIN_X + 1 + $1)) $((MAIN_Y + 1 + $2))
    sleep 0.15
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
    sleep 0.2
}

# SPDX-License-Identifier: GPL-2.0-or-later
# Shared by the Wine tests: making sure the test's Wine prefix is whole
# (needs WINE, WINESERVER and WINEPREFIX), and driving a program's windows
# (needs the X helpers, WORK, and the program's PROG_PID and RUN folder).

# start_wine LOG: starts Wine once, which makes the prefix on the first
# start. A prefix left half-made (a first start cut short) is made afresh,
# once. False when Wine cannot be started; its output is in LOG.
start_wine() {
    local log=$1 try
    for try in 1 2; do
        if timeout 300 "$WINE" cmd /c exit 0 >"$log" 2>&1 &&
            [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
            return 0
        fi
        [ -n "$WINESERVER" ] && "$WINESERVER" -k 2>/dev/null
        rm -rf "$WINEPREFIX"
    done
    return 1
}

# wait_title WHAT TITLE W H SECONDS: a visible window of that title and
# size; sets WIN, WIN_X, WIN_Y.
wait_title() {
    WIN=
    for _ in $(seq $(($5 * 10))); do
        for w in $(xdotool search --onlyvisible --name "$2" 2>/dev/null); do
            read -r WIN_X WIN_Y ww wh <<<"$(geometry "$w")"
            if [ "$ww" = "$3" ] && [ "$wh" = "$4" ]; then WIN=$w; return 0; fi
        done
        kill -0 "$PROG_PID" 2>/dev/null || fail "$1: the program ended without showing it: $(cat "$RUN/output.txt")"
        sleep 0.1
    done
    fail "$1: no $3 by $4 window titled $2 within $5 s"
}
# shot NAME: the window $WIN's pixels now, as $RUN/NAME.png.
shot() {
    local x y w h
    read -r x y w h <<<"$(geometry "$WIN")"
    import -window root "$WORK/screen.png" || fail "no screenshot"
    convert "$WORK/screen.png" -crop "${w}x$h+$x+$y" +repage "$RUN/$1.png"
}
# key KEY...: typed into the focused window; each key let go at once (a
# window that goes with a key would leave it held otherwise)
key() {
    for k in "$@"; do
        xdotool key "$k"
        xdotool keyup "$k" 2>/dev/null
        sleep 0.25
    done
}
# wait_keys WHAT: waits until keys reach $WIN: it has the keyboard focus,
# or (Wine without a window manager) the focus follows the pointer (xdotool
# reads no window), which
# stands on it.
wait_keys() {
    local focus
    for _ in $(seq 300); do
        focus=$(xdotool getwindowfocus 2>/dev/null)
        [ "$focus" = "$WIN" ] && return 0
        [ -z "$focus" ] && xdotool getmouselocation 2>/dev/null | grep -q "window:$WIN\b" && return 0
        sleep 0.1
    done
    fail "$1: keys do not reach window $WIN (the focus is on $focus)"
}

# SPDX-License-Identifier: GPL-2.0-or-later
# The one way the test scripts start an X server of their own. The sourcing
# script defines fail() and WORK (its temporary folder, where the server's
# display number and log are kept) and kills XVFB_PID when it ends.

# start_xvfb [WxHxD]: Xvfb with one screen (1024x768x24 unless given) on a
# display number it picks itself; a server this script started before is
# ended first. Sets XVFB_PID, SCREEN_W and SCREEN_H and exports DISPLAY.
start_xvfb() {
    local screen=${1:-1024x768x24}
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    fi
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        grep -q '^[0-9]' "$WORK/display" 2>/dev/null && break
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
        sleep 0.1
    done
    grep -q '^[0-9]' "$WORK/display" || fail "Xvfb gave no display number within 10 s"
    export DISPLAY=":$(head -n 1 "$WORK/display")"
    SCREEN_W=$(echo "$screen" | cut -dx -f1)
    SCREEN_H=$(echo "$screen" | cut -dx -f2)
}

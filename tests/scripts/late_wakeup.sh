#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SDL wakes a thread that waits for events by a message to the newest
# window, sent on a connection of its own; such a message can reach the X
# server after the window has been destroyed on the main connection, and
# then the X error ends the program. Here every such message comes 300 ms
# late (late_wakeup.c, loaded before the program): the credits box closing
# on Enter, and the end with Ctrl+Q, must still go cleanly.
#
#   bash late_wakeup.sh BUILD_DIR SOURCE_DIR
set -u
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "FAIL: no build folder $1" >&2; exit 1; }
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/xvfb_lib.bash"
PROG=$BUILD_DIR/dravelin
[ -x "$PROG" ] || fail "$PROG must be built (target dravelin_package)"
command -v cc >/dev/null || fail "no C compiler (package build-essential)"
cc -shared -fPIC -O1 -o "$WORK/late_wakeup.so" "$HERE/late_wakeup.c" -ldl -lpthread ||
    fail "cannot build late_wakeup.so (packages build-essential, libx11-dev)"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
start_xvfb 1024x768x24
# a sanitizer's run-time library must come first of all that are preloaded
PRELOAD="$WORK/late_wakeup.so"
runtime=$(ldd "$PROG" 2>/dev/null | awk '/lib(asan|tsan|ubsan)\.so/ { print $3 }' | tr '\n' ' ')
[ -n "$runtime" ] && PRELOAD="$runtime$PRELOAD"
for round in 1 2 3; do
    RUN=$WORK/round$round
    mkdir -p "$RUN"
    (cd "$RUN" && LD_PRELOAD="$PRELOAD" exec "$PROG" >"$RUN/output.txt" 2>&1) &
    PROG_PID=$!
    answer_credits
    wait_main
    sleep 0.5
    xdotool key ctrl+q
    wait_end "round $round" 15
    grep -q 'X Error' "$RUN/output.txt" && fail "round $round: an X error: $(cat "$RUN/output.txt")"
    [ "$RC" -eq 0 ] || fail "round $round: exit code $RC: $(cat "$RUN/output.txt")"
done
echo "late wake-up messages: all passed"

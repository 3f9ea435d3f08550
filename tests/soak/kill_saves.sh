#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Kills the shipped program with SIGKILL at chance moments while it saves its
# playlist again and again (each press of Next saves both files), in one
# playlist folder kept from round to round, then starts it there again: every
# start must reach the main window, never a box about a damaged playlist
# file, and the files must stay whole (36 and 35 lines). Counts the torn
# files and the rounds that could not start.
#
#   bash kill_saves.sh BUILD_DIR [ROUNDS]
set -u
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "no build folder $1" >&2; exit 2; }
ROUNDS=${2:-100}
PROG=$BUILD_DIR/dravelin
[ -x "$PROG" ] || { echo "$PROG is missing" >&2; exit 2; }
. "$(dirname "$0")/../scripts/xvfb_lib.bash"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
start_xvfb 1024x768x24
RUN=$WORK/run
mkdir -p "$RUN"
torn=0 refused=0
for round in $(seq "$ROUNDS"); do
    (cd "$RUN" && exec "$PROG" >"$WORK/output.txt" 2>&1) &
    PROG_PID=$!
    state=
    for _ in $(seq 300); do
        kill -0 "$PROG_PID" 2>/dev/null || { state=ended; break; }
        if xdotool search --onlyvisible --name '^ERROR$' >/dev/null 2>&1; then state=box; break; fi
        w=$(xdotool search --onlyvisible --name '^Dravelin Jukebox$' 2>/dev/null | head -n 1)
        if [ -n "$w" ]; then
            if xwininfo -id "$w" 2>/dev/null | grep -q 'Width: 640'; then state=main; break; fi
            xdotool key Return
            sleep 0.1
        else
            sleep 0.05
        fi
    done
    if [ "$state" != main ]; then
        refused=$((refused + 1))
        echo "round $round: no main window ($state): $(head -c 300 "$WORK/output.txt")"
        kill -9 "$PROG_PID" 2>/dev/null
        wait "$PROG_PID" 2>/dev/null
        rm -f "$RUN/playlist.dat" "$RUN/playname.dat"  # the next round starts afresh
        continue
    fi
    # Next pressed as fast as the program takes it, killed at a chance moment
    end=$((RANDOM % 40 + 5))
    for _ in $(seq "$end"); do
        xdotool mousemove $((192 + 16 * 22 + 40)) $((144 + 16 * 14 + 8)) click 1 2>/dev/null
        sleep 0.0$((RANDOM % 9 + 1))
    done
    kill -9 "$PROG_PID" 2>/dev/null
    wait "$PROG_PID" 2>/dev/null
    xdotool keyup Return 2>/dev/null
    a=$(wc -l <"$RUN/playlist.dat" 2>/dev/null || echo 0)
    b=$(wc -l <"$RUN/playname.dat" 2>/dev/null || echo 0)
    if [ "$a" -ne 36 ] || [ "$b" -ne 35 ]; then
        torn=$((torn + 1))
        echo "round $round: playlist.dat has $a lines, playname.dat $b"
    fi
done
PROG_PID=
echo "kill_saves: $ROUNDS rounds killed while saving, $torn torn files, $refused starts refused"
[ "$torn" -eq 0 ] && [ "$refused" -eq 0 ]

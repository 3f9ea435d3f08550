#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Many whole starts of the shipped program under Xvfb, as fast as a script
# can drive it: the credits box answered with Enter as soon as it shows, the
# main window left at once with Escape and Y. Counts the deaths (an exit
# code other than 0, an X error, an abort), the starts that hung, and the
# private folders that clean ends left behind.
#
#   bash soak.sh BUILD_DIR [STARTS] [WORKERS]
set -u
BUILD_DIR=$(cd "$1" 2>/dev/null && pwd) || { echo "no build folder $1" >&2; exit 2; }
STARTS=${2:-1000}
WORKERS=${3:-4}
PROG=$BUILD_DIR/dravelin
[ -x "$PROG" ] || { echo "$PROG is missing" >&2; exit 2; }
for tool in Xvfb xdotool; do command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }; done
fail() {
    echo "soak: $*" >&2
    exit 2
}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/dravelin-soak.XXXXXX")
PIDS=()
cleanup() {
    for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/xvfb.bash"
export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

# One worker: its own X server, its share of the starts; one line per start
# ("ok", "death CODE", "hang") in its result file.
worker() {
    local id=$1 count=$2 dir=$WORK/w$1
    mkdir -p "$dir"
    local XVFB_PID=
    WORK=$dir start_xvfb
    local xvfb=$XVFB_PID
    export XDG_RUNTIME_DIR=$dir/runtime
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
    local i pid rc w
    for i in $(seq "$count"); do
        rm -rf "$dir/run" && mkdir "$dir/run"
        (cd "$dir/run" && exec "$PROG" >"$dir/run/output.txt" 2>&1) &
        pid=$!
        local state=hang t
        for t in $(seq 300); do  # up to 30 s for the whole start
            kill -0 "$pid" 2>/dev/null || { state=ended; break; }
            w=$(xdotool search --onlyvisible --name '^Dravelin Jukebox$' 2>/dev/null | head -n 1)
            if [ -n "$w" ]; then
                if xwininfo -id "$w" 2>/dev/null | grep -q 'Width: 640'; then
                    xdotool key Escape
                    sleep 0.3
                    xdotool key y
                    sleep 0.2
                else
                    xdotool key Return  # the credits box, answered at once
                    sleep 0.1
                fi
            else
                sleep 0.05
            fi
        done
        if [ "$state" = hang ]; then
            kill -9 "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            echo "hang" >>"$dir/result"
            cp "$dir/run/output.txt" "$WORK/hang-$id-$i.txt"
            continue
        fi
        wait "$pid"
        rc=$?
        if [ "$rc" -ne 0 ] || grep -qE 'X Error|terminate called' "$dir/run/output.txt"; then
            echo "death $rc" >>"$dir/result"
            cp "$dir/run/output.txt" "$WORK/death-$id-$i.txt"
        else
            echo "ok" >>"$dir/result"
        fi
    done
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
}

per=$(((STARTS + WORKERS - 1) / WORKERS))
left=$STARTS
for id in $(seq "$WORKERS"); do
    n=$((left < per ? left : per))
    left=$((left - n))
    [ "$n" -gt 0 ] || break
    worker "$id" "$n" &
    PIDS+=($!)
done
wait "${PIDS[@]}"
PIDS=()
cat "$WORK"/w*/result >"$WORK/all" 2>/dev/null
ok=$(grep -c '^ok' "$WORK/all")
deaths=$(grep -c '^death' "$WORK/all")
hangs=$(grep -c '^hang' "$WORK/all")
left=$(find "$WORK"/w*/runtime -mindepth 1 -maxdepth 1 -name 'dravelin-*' 2>/dev/null | wc -l)
echo "soak: $((ok + deaths + hangs)) starts, $deaths deaths, $hangs hung, $ok clean, $left private folders left"
for f in "$WORK"/death-*.txt "$WORK"/hang-*.txt; do
    [ -e "$f" ] || continue
    echo "--- $(basename "$f"):"
    head -n 8 "$f"
done
[ "$deaths" -eq 0 ] && [ "$hangs" -eq 0 ] && [ "$left" -eq 0 ]

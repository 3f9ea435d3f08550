#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The shipped jukebox end to end, as a person uses it: under its own Xvfb
# server, driven by xdotool, with SDL's disk audio recording what it plays.
# Credits box, main screen, play, hear it, next, leave with Y; exit code 0,
# the playlist files as expected, no asset file left in the folder.
# Usage: e2e_xvfb.sh BUILD_DIR SOURCE_DIR
set -u
BUILD=$(cd "$1" && pwd)
PROGRAM="$BUILD/dravelin"
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$PROGRAM" ] || fail "$PROGRAM is missing (the packaging step did not run)"
for tool in Xvfb xdotool xwininfo import sox; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

WORK=$(mktemp -d /tmp/dravelin-e2e.XXXXXX)
SHOTS="$BUILD/screenshots"
mkdir -p "$SHOTS"
XVFB_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# a display of our own
. "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.bash"
start_xvfb
unset SDL_VIDEODRIVER  # the real X11 window, on our own server

# wait_for DESCRIPTION COMMAND...: retries for up to 10 seconds
wait_for() {
  local what=$1
  shift
  for _ in $(seq 200); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  fail "timed out waiting for $what"
}
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x","y","w","h}'; }
main_window() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Dravelin Jukebox$' 2>/dev/null); do
    [ "$(geometry "$w")" = "192,144,640,480" ] && { echo "$w"; return 0; }
  done
  return 1
}
peak() { sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -n stat 2>&1 | awk '/Maximum amplitude/{print $3}'; }

cd "$WORK"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/out.raw" "$PROGRAM" >"$WORK/app.log" 2>&1 &
APP_PID=$!

# the credits box comes first; Enter takes its default button
wait_for "the credits box" xdotool search --onlyvisible --name 'Dravelin Jukebox'
main_window && fail "the main window opened before the credits box was answered"
xdotool key Return  # the box holds the keyboard focus

wait_for "the main window at (192,144)" main_window

sleep 1
import -window root "$SHOTS/main-screen.png" || fail "no screenshot"

# the Play button: item 0, column 22, row 12; one pixel of border
click_at() { # client x, y
  xdotool mousemove $((192 + 1 + $1)) $((144 + 1 + $2))
  sleep 0.15
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 0.2
}
click_at $((16 * 22 + 40)) $((16 * 12 + 8))
sleep 3
[ -s "$WORK/out.raw" ] || fail "no audio was recorded"
level=$(peak "$WORK/out.raw")
echo "peak level while playing: $level"
awk -v l="$level" 'BEGIN{exit !(l > 0.02)}' || fail "the music is silent (peak $level)"
ls "$WORK" | grep -E '\.(mid|mdz)$' && fail "a song file was left in the folder"

# a sparkle trail and a highlighted label, for the record
for x in 0 24 48 72 96 120 144 168 192 216 240; do
  xdotool mousemove $((193 + 16 * 22 + 250 - x)) $((145 + 16 * 14 + 12 - x / 30)); sleep 0.05
done
xdotool mousemove $((193 + 16 * 23 + 30)) $((145 + 16 * 14 + 8)); sleep 0.1
import -window root "$SHOTS/main-screen-pointer.png"

# Next: item 3, column 22, row 14
click_at $((16 * 22 + 40)) $((16 * 14 + 8))
sleep 1

# leave: Escape, then Y to "Ready To Leave Us So Soon"
xdotool key Escape
sleep 0.5
import -window root "$SHOTS/leave-question.png"
xdotool key y
for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.05; done
kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end after Y"
wait "$APP_PID"
code=$?
APP_PID=""
[ "$code" = 0 ] || fail "exit code $code (log: $(cat "$WORK/app.log"))"

# the playlist: position 2, song 1 played; nothing else left behind
[ -f playlist.dat ] && [ -f playname.dat ] || fail "the playlist files are missing"
[ "$(sed -n 1p playlist.dat | tr -d '\r')" = "2" ] || fail "position is not 2: $(head -3 playlist.dat)"
[ "$(sed -n 2p playlist.dat | tr -d '\r')" = "1,1" ] || fail "song 1 is not marked played"
[ "$(sed -n 1p playname.dat | tr -d '\r')" = "Song # 1" ] || fail "unexpected names"
left=$(ls "$WORK" | grep -v -E '^(playlist\.dat|playname\.dat|out\.raw|last\.raw|display|xvfb\.log|app\.log)$' || true)
[ -z "$left" ] || fail "files left in the folder: $left"
echo "PASS: credits box, main screen, play (peak $level), next, leave; screenshots in $SHOTS"

#!/bin/bash
# The shipped jukebox as a whole process under its own Xvfb server, with
# SDL's disk audio driver recording at real-time pace:
#  - the program's CPU time while one song plays for 30 seconds, against
#    Debian's fluidsynth command line playing the same song with the same
#    soundfont for the same time (goal: a ratio of at most 1.1);
#  - the peak resident memory while a song plays, and the share of it that
#    the synthesiser with its soundfont takes (fluidsynth's own peak with the
#    same soundfont and song).
# Usage: jukebox.sh BUILD_DIR SOURCE_DIR [SECONDS]
set -u
BUILD=$(cd "$1" && pwd)
SECS=${3:-30}
PROGRAM="$BUILD/dravelin"
SF=$(readlink -f /usr/share/sounds/sf2/default-GM.sf2)
for tool in Xvfb xdotool sox fluidsynth; do
  command -v $tool >/dev/null || { echo "jukebox: $tool is missing"; exit 1; }
done
[ -x "$PROGRAM" ] || { echo "jukebox: $PROGRAM is missing"; exit 1; }
WORK=$(mktemp -d /tmp/dravelin-bench.XXXXXX)
APP=""
XVFB=""
trap '[ -n "$APP" ] && kill $APP 2>/dev/null; [ -n "$XVFB" ] && kill $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$WORK/display")"
unset SDL_VIDEODRIVER SDL_DISKAUDIODELAY
HZ=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
click_at() {  # client x, y of the window at (192, 144) with its border
  xdotool mousemove $((193 + $1)) $((145 + $2)); sleep 0.1
  xdotool mousedown 1; sleep 0.05; xdotool mouseup 1
}
cd "$WORK"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/juke.raw" "$PROGRAM" >/dev/null 2>&1 &
APP=$!
sleep 1.5
xdotool key Return
sleep 2
# Play (column 22, row 12), then keep the pointer still
click_at $((16 * 22 + 40)) $((16 * 12 + 8))
xdotool mousemove 100 100
sleep 1
t0=$(cpu_ticks $APP); s0=$(date +%s.%N)
sleep "$SECS"
t1=$(cpu_ticks $APP); s1=$(date +%s.%N)
JUKE=$(echo "$t0 $t1 $HZ" | awk '{printf "%.3f", ($2 - $1) / $3}')
WALL=$(echo "$s0 $s1" | awk '{printf "%.1f", $2 - $1}')
HWM=$(awk '/VmHWM/{print $2}' /proc/$APP/status)

kill $APP; wait $APP 2>/dev/null; APP=""

# fluidsynth's CPU and memory with the same song and soundfont for the same time
cp "$BUILD/assets/1.mid" song1.mid
fluidsynth -ni -q -a file -o audio.file.name="$WORK/fluid.raw" -o audio.file.type=raw "$SF" song1.mid >/dev/null 2>&1 &
FS=$!
sleep 1
f0=$(cpu_ticks $FS)
sleep "$SECS"
f1=$(cpu_ticks $FS)
FHWM=$(awk '/VmHWM/{print $2}' /proc/$FS/status)
kill $FS 2>/dev/null; wait $FS 2>/dev/null
FLUID=$(echo "$f0 $f1 $HZ" | awk '{printf "%.3f", ($2 - $1) / $3}')

echo "whole program while a song plays for $WALL s: $JUKE s of CPU; fluidsynth: $FLUID s;" \
     "ratio $(echo "$JUKE $FLUID" | awk '{printf "%.2f", $1 / $2}') (goal <= 1.1)"
echo "peak resident memory while playing: $((HWM / 1024)) MB; fluidsynth with the same soundfont ($(basename "$SF"), $(( $(stat -c %s "$SF") / 1048576 )) MB on disk): $((FHWM / 1024)) MB"

#!/bin/bash
# The shipped jukebox as a whole process under its own Xvfb server, with
# SDL's disk audio driver recording at real-time pace:
#  - the program's CPU time while one song plays for 30 seconds, against
#    Debian's fluidsynth command line playing the same song with the same
#    soundfont for the same time (goal: a ratio of at most 1.1);
#  - from a Next press to the next song's first non-silent sample, read off
#    the recording (goal: one frame, 50 ms, plus the audio buffer); the
#    song's own lead-in before its first note is measured and taken off;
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
# leading silence of a raw recording from a byte offset, in milliseconds
lead_ms() {
  tail -c +$(($2 + 1)) "$1" > "$WORK/cut.raw"
  local all rest
  all=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/cut.raw" -n stat 2>&1 | awk '/Length/{print $3}')
  rest=$(sox -t raw -r 44100 -e signed -b 16 -c 2 "$WORK/cut.raw" -t raw - silence 1 1s 0.1% 2>/dev/null | wc -c)
  echo "$all $rest" | awk '{printf "%.1f", ($1 - $2 / 176400) * 1000}'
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

# Next (column 22, row 14): the recording's length at the press marks the
# moment; song 1 stops at once, so the next sound is song 2
xdotool mousemove $((193 + 16 * 22 + 40)) $((145 + 16 * 14 + 8)); sleep 0.2
at=$(stat -c %s juke.raw)
xdotool mousedown 1; sleep 0.05; xdotool mouseup 1
sleep 3
kill $APP; wait $APP 2>/dev/null; APP=""
# after the press: song 1 and the click, then the silence of the stop, then
# song 2; the first sound after the first 5 ms of silence is song 2's
gap=$(python3 - juke.raw "$at" <<'PY'
import array, sys
data = open(sys.argv[1], "rb").read()
start = int(sys.argv[2]) // 4 * 4
a = array.array("h", data[start:])
quiet = 0
for i in range(0, len(a) - 1, 2):
    loud = abs(a[i]) > 64 or abs(a[i + 1]) > 64
    if not loud:
        quiet += 1
    elif quiet >= 220:   # 5 ms of silence seen: this is the next song
        print("%.1f" % (i / 2 / 44.1))
        break
    else:
        quiet = 0
else:
    print("nan")
PY
)
# the second song's own lead-in, from fluidsynth rendering it alone
ORDER2=$(sed -n 3p playlist.dat | cut -d, -f1)
[ -n "$ORDER2" ] || ORDER2=2
cp "$BUILD/assets/$ORDER2.mid" song2.mid
fluidsynth -ni -q -r 44100 -o audio.file.type=raw -o audio.file.format=s16 -F lead.raw "$SF" song2.mid >/dev/null 2>&1
lead=$(lead_ms lead.raw 0)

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
echo "Next press to the next song's first sound: $(echo "$gap $lead" | awk '{printf "%.0f ms (%.0f ms in the recording, less the song'"'"'s own lead-in of %.0f ms)", $1 - $2, $1, $2}')"
echo "peak resident memory while playing: $((HWM / 1024)) MB; fluidsynth with the same soundfont ($(basename "$SF"), $(( $(stat -c %s "$SF") / 1048576 )) MB on disk): $((FHWM / 1024)) MB"

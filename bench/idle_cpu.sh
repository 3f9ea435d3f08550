#!/bin/sh
# The whole program's CPU use while it idles on the main screen with no song
# (goal: under 1 % of one core), measured under its own Xvfb server from the
# process's own user and system time over ten seconds.
# Usage: idle_cpu.sh BUILD_DIR SOURCE_DIR
BUILD=$(cd "$1" && pwd)
for tool in Xvfb xdotool; do
  command -v $tool >/dev/null || { echo "idle_cpu: $tool is missing"; exit 1; }
done
WORK=$(mktemp -d /tmp/dravelin-idle.XXXXXX)
trap 'kill $APP $XVFB 2>/dev/null; rm -rf "$WORK"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
XVFB=$!
i=0; while [ ! -s "$WORK/display" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done
export DISPLAY=":$(head -1 "$WORK/display")"
unset SDL_VIDEODRIVER  # the real X11 window, on our own server
cd "$WORK"
SDL_AUDIODRIVER=dummy "$BUILD/dravelin" >/dev/null 2>&1 &
APP=$!
sleep 1.5
xdotool key Return
sleep 3
ticks() { awk '{print $14 + $15}' /proc/$APP/stat; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep 10
t1=$(ticks); s1=$(date +%s.%N)
echo "idle on the main screen: $(echo "$t0 $t1 $s0 $s1 $hz" | awk '{printf "%.2f %% of one core over %.1f s", 100 * ($2 - $1) / $5 / ($4 - $3), $4 - $3}')"

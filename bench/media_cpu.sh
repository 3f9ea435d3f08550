#!/bin/sh
# CPU time of the whole jukebox process while one song plays for 30 seconds,
# against Debian's fluidsynth command line playing the same song with the
# same soundfont for the same time. Both render at real-time pace into a raw
# file (SDL's disk driver at its default pace; fluidsynth's file driver), so
# neither needs a sound card. Prints both CPU times and their ratio.
#   sh bench/media_cpu.sh BUILD_DIR SOURCE_DIR [SECONDS]
set -e
BUILD=$(cd "$1" && pwd)
SECONDS_PLAYED=${3:-30}
SONG=/usr/share/games/openttd/baseset/openmsx/tttheme2.mid
SF=/usr/share/sounds/sf2/default-GM.sf2
[ -e "$SF" ] || SF=/usr/share/sounds/sf2/FluidR3_GM.sf2
DRIVER="$BUILD/bench/bench_media_play"
if [ ! -f "$SONG" ] || [ ! -e "$SF" ] || [ ! -x "$DRIVER" ] || ! command -v fluidsynth >/dev/null; then
  echo "media_cpu: skipped (needs openttd-openmsx, a GM soundfont, fluidsynth and $DRIVER)"
  exit 0
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# CPU seconds (user + system) of a command run for SECONDS_PLAYED seconds and
# then interrupted, children included.
cpu() {
  python3 - "$SECONDS_PLAYED" "$@" <<'PY'
import os, signal, subprocess, sys, time
secs = float(sys.argv[1])
p = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(secs)
p.send_signal(signal.SIGINT)
try:
    p.wait(timeout=10)
except subprocess.TimeoutExpired:
    p.kill()
    p.wait()
r = __import__("resource").getrusage(__import__("resource").RUSAGE_CHILDREN)
print("%.3f" % (r.ru_utime + r.ru_stime))
PY
}

cd "$WORK"
# The jukebox's driver stops by itself after the time; the interrupt comes
# a moment later and finds it gone.
# (SDL_DISKAUDIODELAY must be unset, not empty: empty means no delay at all.)
JUKE=$(unset SDL_DISKAUDIODELAY; export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/juke.raw";
       cpu "$DRIVER" --play "$SONG" "$SECONDS_PLAYED")
FLUID=$(cpu fluidsynth -ni -a file -o audio.file.name="$WORK/fluid.raw" -o audio.file.type=raw "$SF" "$SONG")
J_SEC=$(python3 -c "import os;print('%.1f' % (os.path.getsize('$WORK/juke.raw')/176400))")
F_SEC=$(python3 -c "import os;print('%.1f' % (os.path.getsize('$WORK/fluid.raw')/176400))")
echo "media_cpu: song $(basename "$SONG"), soundfont $(readlink -f "$SF"), ${SECONDS_PLAYED} s"
echo "media_cpu: jukebox    cpu ${JUKE} s  (${J_SEC} s of audio rendered)"
echo "media_cpu: fluidsynth cpu ${FLUID} s  (${F_SEC} s of audio rendered)"
python3 -c "print('media_cpu: ratio jukebox/fluidsynth %.2f (goal <= 1.1); per second of audio rendered %.2f' % ($JUKE / $FLUID, ($JUKE / $J_SEC) / ($FLUID / $F_SEC)))"
# An idle jukebox: soundfont loaded, nothing playing, for 10 seconds.
IDLE=$(SECONDS_PLAYED=10; unset SDL_DISKAUDIODELAY; export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null;
       cpu "$DRIVER" --idle 10)
echo "media_cpu: idle jukebox cpu ${IDLE} s in 10 s (soundfont load included)"

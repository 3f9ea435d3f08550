#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# CPU per second of audio written while a song plays: the jukebox's media
# layer (bench_media_play, the product's own command layer and audio output)
# against Debian's fluidsynth command line with the same soundfont, song and
# output path: SDL's disk driver at its real-time pace (fluidsynth -a sdl2
# -z FRAMES). Both run at the same time and are measured over the same
# seconds, as the run time of all their threads. Songs: the jukebox's song 1
# and the dense song of bench_audio_pace (16 channels of fast chords).
# Goal: a ratio of at most 1.03 with the jukebox at its own output period
# (kFrames, 512 frames), which it keeps short for a command to be heard at
# once while its synthesiser renders ahead in long blocks.
# fluidsynth 2.3.1's SDL driver asks SDL for 2048 frames whatever -z says
# (REF_FRAMES): the first two lines run the jukebox at that size too, for
# comparison; the goal's lines are the jukebox at its own size.
# Usage: playing.sh BUILD_DIR SOURCE_DIR [SECONDS]
BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
SECS=${3:-20}
SF=$(readlink -f /usr/share/sounds/sf2/default-GM.sf2)
FRAMES=$(sed -n 's/^constexpr int kFrames = \([0-9]*\);/\1/p' "$SRC/src/platform/sdl/audio_sdl.h")
for f in "$BUILD/bench/bench_media_play" "$BUILD/bench/bench_audio_pace" "$BUILD/assets/1.mid" "$SF"; do
  [ -e "$f" ] || { echo "playing: $f is missing"; exit 1; }
done
command -v fluidsynth >/dev/null || { echo "playing: fluidsynth is missing"; exit 1; }
WORK=$(mktemp -d /tmp/dravelin-playing.XXXXXX)
J=""; R=""
trap '[ -n "$J" ] && kill $J 2>/dev/null; [ -n "$R" ] && kill $R 2>/dev/null; rm -rf "$WORK"' EXIT
cd "$WORK"
cp "$BUILD/assets/1.mid" song1.mid
"$BUILD/bench/bench_audio_pace" --write-dense dense.mid
REF_FRAMES=${REF_FRAMES:-2048}
# run time in milliseconds of all the process's threads
ticks() { cat /proc/$1/task/*/schedstat | awk '{s += $1} END {printf "%d", s / 1000000}'; }
size() { stat -c %s "$1"; }
HZ=1000
for run in "song1.mid $REF_FRAMES" "dense.mid $REF_FRAMES" "song1.mid $FRAMES" "dense.mid $FRAMES"; do
  set -- $run
  song=$1
  jframes=$2
  rm -f juke.raw ref.raw
  (unset SDL_DISKAUDIODELAY; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/juke.raw" \
     exec "$BUILD/bench/bench_media_play" --play "$WORK/$song" $((SECS + 3)) "$jframes" >/dev/null 2>&1) &
  J=$!
  (unset SDL_DISKAUDIODELAY; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$WORK/ref.raw" \
     exec fluidsynth -ni -q -a sdl2 -z "$FRAMES" "$SF" "$WORK/$song" >/dev/null 2>&1) &
  R=$!
  sleep 2  # both loaded and playing
  j0=$(ticks $J); r0=$(ticks $R); jb0=$(size juke.raw); rb0=$(size ref.raw)
  sleep "$SECS"
  j1=$(ticks $J); r1=$(ticks $R); jb1=$(size juke.raw); rb1=$(size ref.raw)
  # the jukebox's driver ends by itself (and cleans up after itself)
  kill $R 2>/dev/null; wait $J $R 2>/dev/null; J=""; R=""
  echo "$song $j0 $j1 $r0 $r1 $jb0 $jb1 $rb0 $rb1 $HZ $jframes $REF_FRAMES" | awk '{
    ja = ($7 - $6) / 176400; ra = ($9 - $8) / 176400
    jc = ($3 - $2) / $10; rc = ($5 - $4) / $10
    printf "playing %s: jukebox at %d frames %.3f s CPU for %.1f s of audio, fluidsynth (%d frames) %.3f s for %.1f s;", $1, $11, jc, ja, $12, rc, ra
    r = (jc / ja) / (rc / ra)
    if ($11 == $12) printf " CPU per second of audio: ratio %.2f (for comparison)\n", r
    else printf " CPU per second of audio: ratio %.2f (goal <= 1.03, %s)\n", r, r <= 1.03 ? "holds" : "does not hold" }'
done

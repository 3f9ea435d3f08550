#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Levels the songs' loudness: makes the songs with the gains in
# tools/song_gains.txt, measures them with both soundfonts and writes the
# gains that bring them to the target, three times over (a volume held at
# 127 or rounded to a whole step moves a song a little less than asked).
# Usage: tools/level_songs.sh BUILD_DIR   (after a build with song_levels)
set -e
build=${1:?usage: level_songs.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/.." && pwd)
gains=$src/tools/song_gains.txt
openmsx=${DRAVELIN_OPENMSX_DIR:-/usr/share/games/openttd/baseset/openmsx}
fluid=/usr/share/sounds/sf2/FluidR3_GM.sf2
tim=/usr/share/sounds/sf2/TimGM6mb.sf2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for pass in 1 2 3; do
  echo "level_songs: pass $pass"
  "$build/make_songs" "$openmsx" "$gains" "$work"
  "$build/song_levels" -j "${JOBS:-6}" --level "$gains" "$fluid" "$tim" "$work" 2>/dev/null
done

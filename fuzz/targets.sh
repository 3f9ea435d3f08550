# SPDX-License-Identifier: GPL-2.0-or-later
# The fuzz targets, shared by run.sh and long.sh: target, corpus folder,
# longest input, options of its own. The fastest come first, so that a long
# run that stops each after a number of executions frees their cores
# soonest. make_seeds makes each target's seed corpus under $WORK.
TARGETS="fuzz_text:text:512: fuzz_keys:keys:1024: fuzz_bmp:bmp:65536: fuzz_song:song:65536:
fuzz_container:container:4096: fuzz_playlist:playlist:4096: fuzz_wipe:wipe:256: fuzz_wave:wave:16384:
fuzz_psf:psf:16384: fuzz_zip:zip:65536:"

# Sets bin, dir, len and opts from one entry of TARGETS.
split_target() {
  bin=${1%%:*}
  rest=${1#*:}
  dir=${rest%%:*}
  rest=${rest#*:}
  len=${rest%%:*}
  opts=${rest#*:}
}

# The targets start SDL's video and audio; they must never reach a device.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

make_seeds() {
  mkdir -p "$WORK/song" "$WORK/bmp" "$WORK/zip" "$WORK/wave" "$WORK/psf" "$WORK/artifacts"
  python3 "$(dirname "$0")/seeds.py" "$WORK"
  for f in /usr/share/games/openttd/baseset/openmsx/*.mid; do
    [ -f "$f" ] && cp "$f" "$WORK/song/"
  done
  command -v zip >/dev/null && zip -qj9 "$WORK/zip/seed.zip" "$0"
  if command -v convert >/dev/null; then
    convert -size 13x7 gradient:red-blue -type palette -compress RLE "BMP3:$WORK/bmp/rle8.bmp" 2>/dev/null || true
    convert -size 5x3 plasma: -type palette -compress None "BMP3:$WORK/bmp/plain8.bmp" 2>/dev/null || true
  fi
  # compressed wave formats SDL decodes itself
  if command -v sox >/dev/null; then
    for enc in ms-adpcm ima-adpcm u-law a-law; do
      sox -n -r 8000 -c 1 -e $enc "$WORK/wave/$enc.wav" synth 0.02 sine 440 2>/dev/null || true
    done
  fi
  # one console font of the system, as Debian ships it
  f=/usr/share/consolefonts/Lat15-Fixed16.psf.gz
  [ -f "$f" ] && cp "$f" "$WORK/psf/"
  return 0
}

#!/bin/sh
# Runs each fuzz target for a fixed number of executions from a small seed
# corpus made here (the openmsx songs, and pictures made with ImageMagick
# when it is installed).
#   sh fuzz/run.sh BUILD_DIR [RUNS]
set -e
BUILD=$(cd "${1:-build-fuzz}" && pwd)
RUNS=${2:-200000}
WORK="$BUILD/fuzz-corpus"
mkdir -p "$WORK/song" "$WORK/bmp" "$WORK/zip"

for f in /usr/share/games/openttd/baseset/openmsx/*.mid; do
  [ -f "$f" ] && cp "$f" "$WORK/song/"
done
command -v zip >/dev/null && zip -qj9 "$WORK/zip/seed.zip" "$0"
if command -v convert >/dev/null; then
  convert -size 13x7 gradient:red-blue -type palette -compress RLE "BMP3:$WORK/bmp/rle8.bmp" 2>/dev/null || true
  convert -size 5x3 plasma: -type palette -compress None "BMP3:$WORK/bmp/plain8.bmp" 2>/dev/null || true
fi

status=0
for t in fuzz_bmp:bmp fuzz_song:song fuzz_zip:zip; do
  bin=${t%%:*}
  dir=${t#*:}
  echo "== $bin ($RUNS runs)"
  if ! "$BUILD/fuzz/$bin" -runs="$RUNS" -max_len=65536 -print_final_stats=1 "$WORK/$dir" \
       >"$WORK/$bin.log" 2>&1; then
    tail -40 "$WORK/$bin.log"
    status=1
  else
    grep -E "^Done|stat::number_of_executed_units" "$WORK/$bin.log" || true
  fi
done
exit $status

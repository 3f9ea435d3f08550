#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Late audio buffers (underruns) of the product's callback on a dense song
# (16 channels of fast chords), at 1024, 512 and 256 frames, on an idle
# machine and on a loaded one: the benchmark and four busy loops share two
# processors. See bench/audio_pace.cpp for what counts as late.
# Usage: audio_buffer.sh BUILD_DIR SOURCE_DIR [SECONDS]
BUILD=$(cd "$1" && pwd)
SECS=${3:-15}
DRIVER="$BUILD/bench/bench_audio_pace"
[ -x "$DRIVER" ] || { echo "audio_buffer: needs $DRIVER"; exit 1; }
command -v taskset >/dev/null || { echo "audio_buffer: needs taskset"; exit 1; }
WORK=$(mktemp -d /tmp/dravelin-buffer.XXXXXX)
HOGS=""
trap 'for h in $HOGS; do kill $h 2>/dev/null; done; rm -rf "$WORK"' EXIT
cd "$WORK"
"$DRIVER" --write-dense dense.mid
for frames in 1024 512 256; do
  echo "idle:   $(taskset -c 0,1 "$DRIVER" --pace $frames "$SECS" dense.mid 2>/dev/null | tail -1)"
done
for i in 1 2 3 4; do taskset -c 0,1 sh -c 'while :; do :; done' & HOGS="$HOGS $!"; done
for frames in 1024 512 256; do
  echo "loaded: $(taskset -c 0,1 "$DRIVER" --pace $frames "$SECS" dense.mid 2>/dev/null | tail -1)"
done

#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# From process start to the first frame of the main screen (goal: under
# 150 ms): twenty whole-process runs of the start-up driver against the
# shipped program's container; prints the median and the range.
# Usage: startup.sh BUILD_DIR SOURCE_DIR
BUILD=$(cd "$1" && pwd)
DRIVER="$BUILD/bench/bench_startup"
[ -x "$DRIVER" ] && [ -f "$BUILD/dravelin" ] || { echo "startup: needs $DRIVER and $BUILD/dravelin"; exit 1; }
export SDL_AUDIODRIVER=dummy
for i in $(seq 20); do "$DRIVER" "$BUILD/dravelin" 2>/dev/null; done | sort -n | awk '
  { v[NR] = $1 }
  END { if (NR == 0) { print "startup: no run reached the main screen"; exit 1 }
        printf "process start to first main-screen frame: median %.1f ms (min %.1f, max %.1f, %d runs)\n",
               (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR], NR }'

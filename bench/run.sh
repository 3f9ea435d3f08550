#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every benchmark: the Google Benchmark programs, then the whole-process
# scripts (bench/*.sh, each given the build folder and the source folder).
# REF_PROGRAM, when set, is another build of the jukebox that the desktop
# figures (busy CPU, start-up) are compared with, run at the same time.
# At the end, every goal's line again, each saying whether it holds.
set -e
BUILD=${1:-build}
SRC=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
LOG=$(mktemp /tmp/dravelin-bench.XXXXXX)
trap 'rm -f "$LOG" "$LOG.rc"' EXIT
# the first benchmark that fails ends the runs, and the status is its
{ (
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  (cd "$BUILD" && "$b" --benchmark_min_time=0.2)
done
for s in "$SRC"/bench/*.sh; do
  [ -f "$s" ] || continue
  [ "$(basename "$s")" = run.sh ] && continue
  echo "== $(basename "$s")"
  sh "$s" "$BUILD" "$SRC"
done
); echo $? > "$LOG.rc"; } | tee "$LOG"
echo "== goals"
grep -E "(holds|does not hold)" "$LOG" || echo "(no goal measured)"
exit "$(cat "$LOG.rc")"

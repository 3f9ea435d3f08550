#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs each fuzz target for a fixed number of executions (at most 20 seconds
# each) from a small seed corpus made here.
#   sh fuzz/run.sh BUILD_DIR [RUNS]
set -e
BUILD=$(cd "${1:-build-fuzz}" && pwd)
RUNS=${2:-50000}
WORK="$BUILD/fuzz-corpus"
. "$(dirname "$0")/targets.sh"
make_seeds

status=0
for t in $TARGETS; do
  split_target "$t"
  echo "== $bin ($RUNS runs)"
  if ! "$BUILD/fuzz/$bin" -runs="$RUNS" -max_total_time=20 -max_len="$len" $opts -print_final_stats=1 \
       -artifact_prefix="$WORK/artifacts/$bin-" "$WORK/$dir" >"$WORK/$bin.log" 2>&1; then
    tail -40 "$WORK/$bin.log"
    status=1
  else
    grep -E "^Done|stat::number_of_executed_units|stat::average_exec_per_sec" "$WORK/$bin.log" || true
  fi
done
exit $status

#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every fuzz target for a given time, several at once, each a single
# process on its own core, and sums up executions, speed and findings.
#   bash fuzz/long.sh BUILD_DIR SECONDS [PARALLEL [RUNS]]
# PARALLEL (at most 6) targets run at a time; RUNS, when given, ends a
# target early after that many executions. Findings are kept under
# BUILD_DIR/fuzz-corpus/artifacts.
set -e
BUILD=$(cd "${1:-build-fuzz}" && pwd)
SECONDS_EACH=${2:?"how many seconds per target?"}
PARALLEL=${3:-6}
RUNS=${4:-0}
[ "$PARALLEL" -gt 6 ] && PARALLEL=6
WORK="$BUILD/fuzz-corpus"
. "$(dirname "$0")/targets.sh"
make_seeds
stamp="$WORK/.long-start"
: >"$stamp"

run_one() {
  split_target "$1"
  log="$WORK/$bin.long.log"
  if [ "$RUNS" -gt 0 ]; then runs="-runs=$RUNS"; else runs=""; fi
  # a finding ends the run; go on from the corpus so far until the time is up
  start=$(date +%s)
  : >"$log"
  while :; do
    left=$((SECONDS_EACH - ($(date +%s) - start)))
    [ "$left" -le 0 ] && break
    if "$BUILD/fuzz/$bin" -max_total_time="$left" $runs -max_len="$len" $opts -print_final_stats=1 \
         -artifact_prefix="$WORK/artifacts/$bin-" "$WORK/$dir" >>"$log" 2>&1; then
      break
    fi
    echo "== finding, going on" >>"$log"
    [ -n "$runs" ] && break
  done
}

i=0
for t in $TARGETS; do
  run_one "$t" &
  i=$((i + 1))
  if [ "$i" -ge "$PARALLEL" ]; then
    wait -n 2>/dev/null || wait
    i=$((i - 1))
  fi
done
wait

printf '%-16s %14s %10s %9s\n' target executions exec/s findings
for t in $TARGETS; do
  bin=${t%%:*}
  log="$WORK/$bin.long.log"
  execs=$(grep -h 'stat::number_of_executed_units' "$log" | awk '{s += $2} END {print s + 0}')
  rate=$(grep -h 'stat::average_exec_per_sec' "$log" | awk '{s += $2; n++} END {print n ? int(s / n) : 0}')
  found=$(grep -c '^== finding' "$log" || true)
  printf '%-16s %14s %10s %9s\n' "$bin" "$execs" "$rate" "$found"
done
find "$WORK/artifacts" -type f -newer "$stamp" | sed 's/^/finding: /'

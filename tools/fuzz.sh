#!/usr/bin/env bash
# Runs both fuzz targets side by side for a bounded time, each over a corpus
# folder of its own under the work folder, into which the committed seeds are
# copied first; the committed corpus itself is never written. Prints how many
# inputs each target ran; exits non-zero when either found a fault, leaving
# the input that shows it under <work>/artifacts; the first fault stops every
# process of the run.
# Usage: tools/fuzz.sh <fuzz build folder> <seconds per target> <work folder> [workers per target]
#   With KV_SHIPPED set, the targets also run the shipped files of that
#   folder (tools/fuzz-shipped.sh), and a replay command names it.
#   With more than one worker, libFuzzer's fork mode runs that many processes
#   of a target, all growing the one corpus folder; with FUZZ_PARALLEL=processes,
#   that many plain processes a target do, each running the whole time, so
#   that none starts afresh (fork mode's jobs start anew every few seconds).
set -euo pipefail
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" >&2
  exit 2
fi
. "$(dirname "$0")/common.sh"
corpus=$(cd "$(dirname "$0")/../fuzz/corpus" && pwd)
build=$1 seconds=$2 work=$3 workers=${4:-1}
positive "the seconds per target" "$seconds"
positive "the workers per target" "$workers"
targets=(lib output)

mkdir -p "$work/artifacts"
processes=1 parallel=()
if [ "$workers" -gt 1 ]; then
  if [ "${FUZZ_PARALLEL:-fork}" = processes ]; then processes=$workers; else parallel=(-fork="$workers"); fi
fi
declare -A target_of
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t"
  for seed in "$corpus/$t/"*; do
    [ -e "$work/corpus/$t/$(basename "$seed")" ] || cp "$seed" "$work/corpus/$t/"
  done
  for ((k = 1; k <= processes; k++)); do
    "$build/fuzz/fuzz_$t" "${parallel[@]}" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$t-" "$work/corpus/$t" >"$work/$t.$k.log" 2>&1 &
    pids+=($!)
    target_of[$!]=$t
  done
done

# As each process ends; a fault ends the others of the run, which then
# count as stopped, not as faulty.
declare -A faulty
stopped=
while [ ${#pids[@]} -ne 0 ]; do
  rc=0
  wait -n -p ended "${pids[@]}" || rc=$?
  left=()
  for p in "${pids[@]}"; do [ "$p" = "$ended" ] || left+=("$p"); done
  pids=("${left[@]}")
  if [ "$rc" -ne 0 ] && [ -z "$stopped" ]; then
    faulty[${target_of[$ended]}]=1
    stopped=1
    [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true
  fi
done

status=0
for t in "${targets[@]}"; do
  if [ -n "$stopped" ] && [ -z "${faulty[$t]:-}" ]; then
    echo "fuzz_$t: stopped at the other target's fault"
  elif [ -z "${faulty[$t]:-}" ]; then
    # One process prints its total; fork mode prints a running one, "#N: ...".
    runs=0
    for log in "$work/$t."*.log; do
      n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
      [ -n "$n" ] || n=$(sed -n 's/^#\([0-9]*\): cov.*/\1/p' "$log" | tail -n 1)
      runs=$((runs + ${n:-0}))
    done
    echo "fuzz_$t: $runs inputs in ${seconds}s ($((runs / seconds)) a second, $workers worker(s)), no fault" \
      "($(ls "$work/corpus/$t" | wc -l) in its corpus)"
  else
    status=1
    for log in "$work/$t."*.log; do
      grep -q -E 'invariant broken|ERROR: |runtime error' "$log" || continue
      echo "fuzz_$t: FAULT; log $log" >&2
      grep -m1 -E 'invariant broken|ERROR: |runtime error' "$log" >&2
    done
    for a in "$work/artifacts/$t-"*; do
      [ -e "$a" ] && echo "  reproduce: ${KV_SHIPPED:+KV_SHIPPED=$KV_SHIPPED }$build/fuzz/fuzz_$t $a" >&2
    done
  fi
done
exit $status

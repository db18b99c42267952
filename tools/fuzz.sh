#!/usr/bin/env bash
# Runs both fuzz targets side by side for a bounded time, each over a corpus
# folder of its own under the work folder, into which the committed seeds are
# copied first; the committed corpus itself is never written. Prints how many
# inputs each target ran; exits non-zero when either found a fault, leaving
# the input that shows it under <work>/artifacts.
# Usage: tools/fuzz.sh <fuzz build folder> <seconds per target> <work folder> [workers per target]
#   With KV_SHIPPED set, the targets also run the shipped files of that
#   folder (tools/fuzz-shipped.sh), and a replay command names it.
#   With more than one worker, libFuzzer's fork mode runs that many processes
#   of a target, all growing the one corpus folder.
set -euo pipefail
corpus=$(cd "$(dirname "$0")/../fuzz/corpus" && pwd)
build=$1 seconds=$2 work=$3 workers=${4:-1}
targets=(lib output)

mkdir -p "$work/artifacts"
parallel=()
[ "$workers" -gt 1 ] && parallel=(-fork="$workers")
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t"
  for seed in "$corpus/$t/"*; do
    [ -e "$work/corpus/$t/$(basename "$seed")" ] || cp "$seed" "$work/corpus/$t/"
  done
  "$build/fuzz/fuzz_$t" "${parallel[@]}" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$t-" "$work/corpus/$t" >"$work/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    # One process prints its total; fork mode prints a running one, "#N: ...".
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\): cov.*/\1/p' "$work/$t.log" | tail -n 1)
    echo "fuzz_$t: ${runs:-?} inputs in ${seconds}s ($((${runs:-0} / seconds)) a second, $workers worker(s))," \
      "no fault ($(ls "$work/corpus/$t" | wc -l) in its corpus)"
  else
    status=1
    echo "fuzz_$t: FAULT; log $work/$t.log" >&2
    grep -m1 -E 'invariant broken|ERROR: |runtime error' "$work/$t.log" >&2 || tail -n 20 "$work/$t.log" >&2
    for a in "$work/artifacts/$t-"*; do
      [ -e "$a" ] && echo "  reproduce: ${KV_SHIPPED:+KV_SHIPPED=$KV_SHIPPED }$build/fuzz/fuzz_$t $a" >&2
    done
  fi
done
exit $status

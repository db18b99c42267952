#!/usr/bin/env bash
# The fuzz targets on the files of an installed win32 tree as well as on the
# host build: every step of every input is taken by both and held against one
# model. Builds the fuzz preset for KIT (its bin/lib.dll, and lib/libruntime.a
# linked unchanged into runtime.dll), replays the committed corpora on
# it, then runs both targets side by side for SECONDS each, WORKERS processes
# a target for the whole time, over corpora that grow in the work folder
# and carry over to the next run. Prints each target's sequences and steps a
# second and an hour; exits non-zero on the first difference, leaving the
# input that shows it and printing the command that replays it.
# Usage: tools/fuzz-shipped.sh KIT SECONDS [WORKERS]
#   KV_BUILD (default build) holds the build folders, one a preset; the work
#   folder is SHIPPED_WORK (default $KV_BUILD/fuzz/shipped-run); JOBS (default
#   every core) sets the build's jobs. KV_FUZZ_BUILT=1 says that the caller
#   has built the fuzz preset for KIT and holds its folder's lock.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0" >&2
  exit 2
fi
for f in bin/lib.dll lib/libruntime.a; do
  [ -f "$1/$f" ] || { echo "fuzz-shipped: no $f in $1" >&2; exit 2; }
done
kit=$(cd "$1" && pwd)
seconds=$2 workers=${3:-1}
cd "$(dirname "$0")/.."
. tools/common.sh
positive SECONDS "$seconds"
positive WORKERS "$workers"
fuzz=$(build_dir fuzz)
work=${SHIPPED_WORK:-$fuzz/shipped-run}

if [ -z "${KV_FUZZ_BUILT:-}" ]; then
  lock_folder "$fuzz" wait
  cmake --preset fuzz -B "$fuzz" -DKV_KIT="$kit" >/dev/null
  cmake --build "$fuzz" -j "$JOBS" --target fuzz_lib fuzz_output shipped_files
fi
shipped=$(cd "$fuzz/fuzz/shipped" && pwd)

echo "== the committed corpora on the shipped files of $kit"
rm -f "$fuzz/fuzz/replay-"*
if ! ctest --test-dir "$fuzz/fuzz" -R '^shipped\.replay\.' --output-on-failure; then
  for t in lib output; do
    for a in "$fuzz/fuzz/replay-$t-"*; do
      [ -e "$a" ] && echo "  reproduce: KV_SHIPPED=$shipped $fuzz/fuzz/fuzz_$t $a" >&2
    done
  done
  exit 1
fi

echo "== new sequences for ${seconds} s a target, $workers worker(s) a target"
rm -rf "$work/tally" "$work/artifacts"
mkdir -p "$work/tally"
status=0
start=$SECONDS
# Plain processes: a job of fork mode would start afresh every few seconds,
# translating the shipped code anew each time.
FUZZ_PARALLEL=processes KV_SHIPPED=$shipped KV_SHIPPED_TALLY=$(cd "$work/tally" && pwd) \
  tools/fuzz.sh "$fuzz" "$seconds" "$work" "$workers" || status=1
# The time the run took: shorter than asked when a difference stopped it.
took=$((SECONDS - start))
[ "$took" -gt 0 ] || took=1
for file in lib.dll runtime.dll; do
  read -r inputs steps < <(cat "$work/tally/$file."* 2>/dev/null | awk '{i += $1; s += $2} END {print i + 0, s + 0}')
  echo "$file: $inputs sequences, $steps steps on both builds in $took s: $((inputs / took)) sequences" \
    "and $((steps / took)) steps a second, $((steps * 3600 / took)) steps an hour"
done
exit $status

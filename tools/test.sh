#!/usr/bin/env bash
# Every test, from a fresh Debian machine: installs what is missing, then
# builds every preset and runs each one's tests, the stages side by side. A
# stage that takes another's build starts when that one has ended; each
# stage writes into build folders of its own, and its output goes to a log
# of its own, $KV_BUILD/logs/STAGE.log, shown whole when the stage fails.
# Each stage runs even when another failed; the command fails when any stage
# did. Stage names run only those stages; any other argument is refused.
#
# usage: tools/test.sh [host|win32|vm|wine|host32|sanitize]...
#   JOBS (default every core) is shared among the stages that run at once;
#   KV_STAGES (default one for every four cores, at least one) is how many
#   run at once. Several stages wait for a program or a window within a time
#   limit (the VM's checks, the boxes under Wine, the demo's bounded wait),
#   so a machine that runs every stage at once may be too busy for them.
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh

stages=(host win32 vm wine host32 sanitize)
declare -A title=(
  [host]="host: unit and end-to-end tests"
  [win32]="win32: the shipped artefacts, read and run on an emulated CPU"
  [vm]="vm: win32 under 32-bit Wine in a VM"
  [wine]="wine: win64 under wine64"
  [host32]="host32: under qemu-i386"
  [sanitize]="sanitize: sanitizers and fuzzing"
)
declare -A command=(
  [host]=". tools/common.sh && preset host"
  [win32]=". tools/common.sh && preset win32"
  [vm]=tools/test/vm.sh
  [wine]=tools/test/wine.sh
  [host32]=tools/test/host32.sh
  [sanitize]=tools/test/sanitize.sh
)
# Both take the win32 build, which its own stage makes first.
declare -A after=([vm]=win32 [sanitize]=win32)

chosen=()
for arg in "$@"; do
  if [ -n "${title[$arg]:-}" ]; then
    chosen+=("$arg")
  else
    echo "test.sh: '$arg' is no stage; the stages: ${stages[*]} (none: all of them)" >&2
    exit 2
  fi
done
[ ${#chosen[@]} -gt 0 ] || chosen=("${stages[@]}")

native32
if [ "$KV_NATIVE32" = yes ]; then
  echo "32-bit x86 programs: this kernel runs them ($NATIVE32_REASON)"
else
  echo "32-bit x86 programs: not run by this kernel ($NATIVE32_REASON);" \
    "host32 runs under qemu-i386, the shipped files under 32-bit Wine in a virtual machine"
fi
tools/test/deps.sh || exit 1

at_once=$(($(nproc) / 4))
[ "$at_once" -ge 1 ] || at_once=1
if [ -n "${KV_STAGES:-}" ]; then
  positive KV_STAGES "$KV_STAGES"
  at_once=$KV_STAGES
fi
[ "$at_once" -le ${#chosen[@]} ] || at_once=${#chosen[@]}
# Each stage's share of the jobs: its builds and tests are what run at once
# with the others', yet at least two.
jobs=$(((JOBS + at_once - 1) / at_once))
[ "$jobs" -ge 2 ] || jobs=2
logs=$KV_BUILD/logs
mkdir -p "$logs"
echo "stages: ${chosen[*]}, $at_once at once, $jobs jobs each; their output in $logs/STAGE.log"

pending=("${chosen[@]}")
declare -A stage_of=() started=() ended=()
running=0
failed=()

# ready STAGE: whether the stage it comes after, if chosen, has ended.
ready() {
  local first=${after[$1]:-}
  [ -z "$first" ] || [[ " ${chosen[*]} " != *" $first "* ]] || [ -n "${ended[$first]:-}" ]
}

# Starts each pending stage that is ready, in a process group of its own, so
# that a signal ends it with everything it started.
start_ready() {
  local stage left=()
  for stage in "${pending[@]}"; do
    if [ "$running" -ge "$at_once" ] || ! ready "$stage"; then
      left+=("$stage")
      continue
    fi
    started[$stage]=$SECONDS
    JOBS=$jobs setsid bash -c "${command[$stage]}" tools/test.sh </dev/null >"$logs/$stage.log" 2>&1 &
    stage_of[$!]=$stage
    running=$((running + 1))
  done
  pending=("${left[@]}")
}

stop_stages() {
  local pid
  for pid in "${!stage_of[@]}"; do kill -TERM -- -"$pid" 2>/dev/null; done
  wait
}
trap 'stop_stages; exit 130' INT TERM HUP

start=$SECONDS
start_ready
while [ "$running" -gt 0 ]; do
  status=0
  wait -n -p pid "${!stage_of[@]}" || status=$?
  stage=${stage_of[$pid]}
  unset "stage_of[$pid]"
  running=$((running - 1))
  ended[$stage]=1
  took=$((SECONDS - started[$stage]))
  if [ "$status" -eq 0 ]; then
    echo "=== ${title[$stage]}: passed ($took s)"
  else
    echo "=== ${title[$stage]}: FAILED ($took s); its output ($logs/$stage.log):"
    cat "$logs/$stage.log"
    echo "=== end of ${title[$stage]}"
    failed+=("$stage")
  fi
  start_ready
done

# A stage left pending would be a stage that never ran: not a pass.
failed+=("${pending[@]}")
if [ ${#failed[@]} -ne 0 ]; then
  echo "failed stages: ${failed[*]} ($((SECONDS - start)) s)"
  exit 1
fi
echo "all stages passed: ${chosen[*]} ($((SECONDS - start)) s)"

#!/usr/bin/env bash
# Every test, from a fresh Debian machine: installs what is missing, builds
# every preset and runs each one's tests. Each stage runs even when an earlier
# one failed; the command fails when any stage did. Stage names run only
# those stages; any other argument is refused.
#
# usage: tools/test.sh [host|win32|vm|wine|host32|sanitize]...
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
export KV_BUILD JOBS

stages=(host win32 vm wine host32 sanitize)
chosen=()
for arg in "$@"; do
  if [[ " ${stages[*]} " == *" $arg "* ]]; then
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

failed=()
stage() {  # NAME TITLE COMMAND...
  [[ " ${chosen[*]} " == *" $1 "* ]] || return 0
  local name=$2
  shift 2
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    echo "=== $name: passed ($((SECONDS - start)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
  fi
}

stage host "host: unit and end-to-end tests" preset host
stage win32 "win32: the shipped artefacts, read and run on an emulated CPU" preset win32
stage vm "win32 under 32-bit Wine in a VM" tools/test/vm.sh
stage wine "win64 under wine64" tools/test/wine.sh
stage host32 "host32 under qemu-i386" tools/test/host32.sh
stage sanitize "sanitizers and fuzzing" tools/test/sanitize.sh

if [ ${#failed[@]} -ne 0 ]; then
  printf 'failed stage: %s\n' "${failed[@]}"
  exit 1
fi
echo "all stages passed: ${chosen[*]}"

#!/usr/bin/env bash
# Every test, from a fresh Debian machine: installs what is missing, builds
# every preset and runs each one's tests. Each stage runs even when an earlier
# one failed; the command fails when any stage did.
set -uo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
export KV_BUILD JOBS

tools/test/deps.sh || exit 1

failed=()
stage() {
  local name=$1
  shift
  echo "=== $name"
  local start=$SECONDS
  if "$@"; then
    echo "=== $name: passed ($((SECONDS - start)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - start)) s)"
    failed+=("$name")
  fi
}

stage "host: unit and end-to-end tests" preset host
stage "win32: the shipped artefacts, read and run on an emulated CPU" preset win32
stage "win32 under 32-bit Wine in a VM" tools/test/vm.sh
stage "win64 under wine64" tools/test/wine.sh
stage "host32 under qemu-i386" tools/test/host32.sh
stage "sanitizers and fuzzing" tools/test/sanitize.sh

if [ ${#failed[@]} -ne 0 ]; then
  printf 'failed stage: %s\n' "${failed[@]}"
  exit 1
fi
echo "all stages passed"

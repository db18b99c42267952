#!/usr/bin/env bash
# Every test, from a fresh Debian machine: installs what is missing, builds
# every preset and runs each one's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

tools/test/deps.sh

for preset in host win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

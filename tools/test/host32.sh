#!/usr/bin/env bash
# The host tree as 32-bit programs: configure, build and run every unit test
# under qemu-i386. Usage: tools/test/host32.sh [build folder]; without one it
# uses the preset's own folder, build/host32.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/host32}
jobs=${JOBS:-$(nproc)}

# Fresh, so that the toolchain's flags reach a folder configured before.
cmake --fresh --preset host32 -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"
# A test preset always runs in its configure preset's folder.
if [ "$build" = build/host32 ]; then
  ctest --preset host32 -j "$jobs"
else
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
fi

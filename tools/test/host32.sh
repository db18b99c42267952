#!/usr/bin/env bash
# The host tree as 32-bit programs: configure, build and run every unit test
# under qemu-i386, in $KV_BUILD/host32 (KV_BUILD defaults to build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${KV_BUILD:-build}/host32
jobs=${JOBS:-$(nproc)}

# Fresh, so that the toolchain's flags reach a folder configured before.
cmake --fresh --preset host32 -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"

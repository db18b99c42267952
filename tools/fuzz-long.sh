#!/usr/bin/env bash
# The fuzz targets for longer: builds the fuzz preset and runs both targets
# side by side for the given time each, each with half the cores as workers
# (libFuzzer's fork mode) over one shared corpus. Their corpora grow under
# $KV_BUILD/fuzz/long and carry over to the next long run; the committed seed
# corpus is left as it is.
# Usage: tools/fuzz-long.sh [seconds per target, default 3600]
#   KV_BUILD (default build) holds the build folders, one a preset;
#   WORKERS (default half of nproc) sets the workers per target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
fuzz=${KV_BUILD:-build}/fuzz
jobs=${JOBS:-$(nproc)}
workers=${WORKERS:-$(( $(nproc) / 2 > 1 ? $(nproc) / 2 : 1 ))}

cmake --preset fuzz -B "$fuzz" >/dev/null
cmake --build "$fuzz" -j "$jobs" --target fuzz_lib fuzz_output
tools/fuzz.sh "$fuzz" "$seconds" "$fuzz/long" "$workers"

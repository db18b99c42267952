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
. tools/common.sh
seconds=${1:-3600}
workers=${WORKERS:-$(( $(nproc) / 2 > 1 ? $(nproc) / 2 : 1 ))}
positive "the seconds per target" "$seconds"
positive WORKERS "$workers"

build fuzz --target fuzz_lib fuzz_output
tools/fuzz.sh "$(build_dir fuzz)" "$seconds" "$(build_dir fuzz)/long" "$workers"

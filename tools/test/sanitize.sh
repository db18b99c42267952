#!/usr/bin/env bash
# The host unit tests built and run under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time from a
# scratch copy of its seed corpus.
# Usage: tools/test/sanitize.sh [build prefix]
#   The prefix (default build/, or KV_BUILD_PREFIX) names the build folders:
#   <prefix>sanitize and <prefix>fuzz. FUZZ_SECONDS (default 45) bounds each
#   fuzz target; JOBS (default every core) the build and the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
prefix=${1:-${KV_BUILD_PREFIX:-build/}}
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-45}

# A failing unit test still lets the fuzzers run; the stage fails at the end.
status=0
cmake --preset sanitize -B "${prefix}sanitize" >/dev/null
cmake --build "${prefix}sanitize" -j "$jobs"
ctest --test-dir "${prefix}sanitize" -j "$jobs" --output-on-failure || status=1

cmake --preset fuzz -B "${prefix}fuzz" >/dev/null
cmake --build "${prefix}fuzz" -j "$jobs" --target fuzz_lib fuzz_output
scratch="${prefix}fuzz/scratch"
rm -rf "$scratch"
fuzz/run.sh "${prefix}fuzz" "$seconds" "$scratch" || status=1
exit $status

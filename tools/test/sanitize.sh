#!/usr/bin/env bash
# The host unit tests built and run under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time from a
# scratch copy of its seed corpus.
# Usage: tools/test/sanitize.sh
#   KV_BUILD (default build) holds the build folders, one a preset: here
#   sanitize and fuzz. FUZZ_SECONDS (default 45) bounds each fuzz target;
#   JOBS (default every core) the build and the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
builds=${KV_BUILD:-build}
jobs=${JOBS:-$(nproc)}
seconds=${FUZZ_SECONDS:-45}

# A failing unit test still lets the fuzzers run; the stage fails at the end.
status=0
cmake --preset sanitize -B "$builds/sanitize" >/dev/null
cmake --build "$builds/sanitize" -j "$jobs"
ctest --test-dir "$builds/sanitize" -j "$jobs" --output-on-failure || status=1

cmake --preset fuzz -B "$builds/fuzz" >/dev/null
cmake --build "$builds/fuzz" -j "$jobs" --target fuzz_lib fuzz_output
scratch="$builds/fuzz/scratch"
rm -rf "$scratch"
tools/fuzz.sh "$builds/fuzz" "$seconds" "$scratch" || status=1
exit $status

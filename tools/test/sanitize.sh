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
. tools/common.sh
seconds=${FUZZ_SECONDS:-45}

# A failing unit test still lets the fuzzers run; the stage fails at the end.
status=0
preset sanitize || status=1

build fuzz --target fuzz_lib fuzz_output
scratch=$(build_dir fuzz)/scratch
rm -rf "$scratch"
tools/fuzz.sh "$(build_dir fuzz)" "$seconds" "$scratch" || status=1
exit $status

#!/usr/bin/env bash
# The host unit tests built and run under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each fuzz target for a bounded time from a
# scratch copy of its seed corpus: on the host build alone, and beside it on
# the shipped files of the win32 build (installed as a kit), whose run first
# replays the committed corpora. Last, copies of the shipped files with one
# planted fault each must be caught.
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

cmake --preset win32 -B "$builds/win32" >/dev/null
cmake --build "$builds/win32" -j "$jobs"
kit="$builds/fuzz/kit"
rm -rf "$kit"
cmake --install "$builds/win32" --prefix "$kit" >/dev/null

cmake --preset fuzz -B "$builds/fuzz" -DKV_KIT="$(cd "$kit" && pwd)" >/dev/null
cmake --build "$builds/fuzz" -j "$jobs" --target fuzz_lib fuzz_output shipped_files planted_files
scratch="$builds/fuzz/scratch"
rm -rf "$scratch" "$scratch-shipped"
tools/fuzz.sh "$builds/fuzz" "$seconds" "$scratch" &
host=$!
SHIPPED_WORK="$scratch-shipped" tools/fuzz-shipped.sh "$kit" "$seconds" || status=1
wait $host || status=1
ctest --test-dir "$builds/fuzz/fuzz" -R '^shipped\.catches\.' --output-on-failure -j "$jobs" || status=1
exit $status

#!/usr/bin/env bash
# The host unit tests built and run under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the check that the committed seeds are what
# the targets' step coding makes, then each fuzz target for a bounded time
# from a scratch copy of its seed corpus: on the host build alone, and beside
# it on the shipped files of the win32 build (installed as a kit), whose run
# first replays the committed corpora. Last, copies of the shipped files with one
# planted fault each must be caught.
# Usage: tools/test/sanitize.sh
#   KV_BUILD (default build) holds the build folders, one a preset: here
#   sanitize and fuzz. FUZZ_SECONDS (default 45) bounds each fuzz target;
#   JOBS (default every core) the build and the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/common.sh
seconds=${FUZZ_SECONDS:-45}
positive FUZZ_SECONDS "$seconds"

# A failing unit test still lets the fuzzers run; the stage fails at the end.
status=0
preset sanitize || status=1

build win32
kit=$(build_dir fuzz)/kit
rm -rf "$kit"
cmake --install "$(build_dir win32)" --prefix "$kit" >/dev/null
unlock_folder "$(build_dir win32)"

# The fuzz build, configured for that kit, serves both runs.
lock_folder "$(build_dir fuzz)" wait
cmake --preset fuzz -B "$(build_dir fuzz)" -DKV_KIT="$(cd "$kit" && pwd)" >/dev/null
cmake --build "$(build_dir fuzz)" -j "$JOBS" --target fuzz_lib fuzz_output fuzz_seeds shipped_files planted_files
ctest --test-dir "$(build_dir fuzz)/fuzz" -R '^seeds\.' --output-on-failure || status=1
scratch=$(build_dir fuzz)/scratch
rm -rf "$scratch" "$scratch-shipped"
tools/fuzz.sh "$(build_dir fuzz)" "$seconds" "$scratch" &
host=$!
KV_FUZZ_BUILT=1 SHIPPED_WORK="$scratch-shipped" tools/fuzz-shipped.sh "$kit" "$seconds" || status=1
wait $host || status=1
ctest --test-dir "$(build_dir fuzz)/fuzz" -R '^shipped\.catches\.' --output-on-failure -j "$JOBS" || status=1
exit $status

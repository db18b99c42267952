#!/usr/bin/env bash
# One run at a time: two demos at once in one workspace, where the second
# stops and names the first; and a build folder, where a second build waits
# for the first (the demo, the test command and the benchmark all build
# through tools/common.sh). Nothing is built: the launcher is a script that
# starts one long program, and cmake a script that notes its calls.
# Usage: locks.sh SOURCE_DIR SCRATCH
set -uo pipefail
src=$1 scratch=$2
. "$src/tests/support/checks.sh"
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1

. "$src/tests/demo/scripted_build.sh"
scripted_build build
mkdir workspace
demo() {  # LOG: a demo in the workspace, in the background
  DEMO_NO_BUILD=1 DEMO_BUILD="$scratch/build" DEMO_WORKSPACE="$scratch/workspace" \
    "$src/tools/demo.sh" forbegin </dev/null >"$1" 2>&1 &
}

# The first demo waits for what its launcher started; the second stops at
# once, names the first, and starts nothing.
demo first.txt
first=$!
within grep -q "waiting for what" first.txt || fail "the first demo did not start: $(cat first.txt)"
demo second.txt
second=$!
within bash -c "! kill -0 $second 2>/dev/null" || fail "the second demo did not stop"
wait $second
status=$?
[ $status = 1 ] || fail "the second demo ended with $status"
expect_in second.txt "is in use by another run: pid $first (demo.sh forbegin)" "the second demo"
expect_in second.txt "one run at a time in a workspace" "the second demo"
[ "$(wc -l <workspace/started.pids)" = 1 ] || fail "the second demo started its launcher too"
kill "$(cat workspace/started.pids)"
wait $first
status=$?
[ $status = 3 ] || fail "the first demo ended with $status after its program: $(cat first.txt)"
# Once it has ended, the workspace is free again.
demo third.txt
within grep -q "waiting for what" third.txt || fail "the workspace stayed locked: $(cat third.txt)"
kill $(cat workspace/started.pids) 2>/dev/null
wait

# A build folder: while one run builds, another's build waits and says for
# which run; it builds once the first has ended.
mkdir bin
printf '#!/bin/sh\necho "$*" >>"%s/cmake-calls"\n' "$scratch" >bin/cmake
chmod +x bin/cmake
builder() {  # LOG WHAT: builds the host preset in the background
  PATH=$scratch/bin:$PATH KV_BUILD=$scratch/kv LOCK_WHAT=$2 \
    bash -c ". '$src/tools/common.sh'; build host && echo built; sleep 60" >"$1" 2>&1 &
}
builder one.txt one
one=$!
within grep -q built one.txt || fail "the first build did not run: $(cat one.txt)"
builder two.txt two
two=$!
within grep -q "is in use by another run" two.txt || fail "the second build did not say that it waits"
expect_in two.txt "== $scratch/kv/host is in use by another run: pid $one (bash one)" "the second build"
sleep 0.5
grep -q built two.txt && fail "the second build ran while the first held the folder"
[ "$(grep -c -- "--build" cmake-calls)" = 1 ] || fail "cmake built twice at once: $(cat cmake-calls)"
kill $one
within grep -q built two.txt || fail "the second build did not run after the first ended"
kill $two
wait

finish "one run at a time: all checks passed"

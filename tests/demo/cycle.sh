#!/usr/bin/env bash
# The main command's whole cycle on the host: tools/demo.sh lays out a
# workspace and runs a launcher there; the boxes are answered Yes and OK as a
# user would, the OK only once the compiled program exists (the launcher does
# not wait for the compiler, and neither would a user who read its message).
# Started without a terminal, the demo's own box or keys see the end of input.
# Usage: cycle.sh SOURCE_DIR BUILD_DIR SCRATCH forbegin|bat
set -uo pipefail
src=$1 build=$(cd "$2" && pwd) scratch=$3 demo=$4
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../launchers/flows.sh"

rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
ws=$scratch/workspace
log=$scratch/log.txt
program=$ws/ForBegin.exe shown="I = 12 0000000C "
[ "$demo" = bat ] && program=$ws/bat.exe shown="Numbers: 00BC614E 12345678"

# Something that the demo did not start runs in the workspace (a shell
# left there): demo.sh waits for what the launcher started, not for that.
mkdir -p "$ws"
(cd "$ws" && exec sleep 120) &
holder=$!
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }
{
  echo y
  within test -e "$program" || echo "FAIL: $program was not made" >"$scratch/feeder.txt"
  echo o
} | env -u DISPLAY -u WAYLAND_DISPLAY DEMO_NO_BUILD=1 DEMO_BUILD="$build" DEMO_WORKSPACE="$ws" \
    setsid -w "$src/tools/demo.sh" "$demo" >"$log" 2>&1 &
runner=$!
within grep -qsF -- "$shown" "$log" || fail "the demo showed nothing"
within ended $runner || fail "demo.sh still waits, after ten seconds, with a process parked in its workspace"
running $holder || fail "the parked process ended with the demo"
kill $holder
wait $runner
status=$?
[ $status = 0 ] || fail "demo.sh ended with $status"
source=ForBegin.kvt
[ "$demo" = bat ] && source=bat.kvt
expect_in "$log" "== the demo ran: ${program##*/}, compiled from $source in this run" "the closing line"
[ -e "$scratch/feeder.txt" ] && fail "$(cat "$scratch/feeder.txt")"

# Each box of the launcher's flow on Yes: its caption and its text, each a
# row of its own, padded up to the frame.
steps=$(flow_steps "$demo-make" yes) || fail "no flow of $demo-make"
while IFS=$'\t' read -r kind _ text caption; do
  [ "$kind" = box ] || continue
  expect_in "$log" "| $caption " "the box captioned $caption"
  expect_in "$log" "| $text " "the box saying $text"
done <<<"$steps"
if [ "$demo" = forbegin ]; then
  expect_in "$log" "notepad.exe (stand-in): no display" "the editor stand-in"
  expect_in "$log" "tolvanik: ForBegin.kvt -> ForBegin.exe" "the compiler"
else
  expect_in "$log" "sarpenol: bat.kvt -> bat.exe" "the translator"
  # demo.sh waited for the archive copy before it listed the folder.
  for f in bat.exe bat.kvt; do
    cmp -s "$ws/$f" "$ws/pelmar/$f" || fail "pelmar/$f is not a copy of $f"
  done
  expect_in "$log" "== the archive" "the archive listing"
fi

finish "$demo cycle: all checks passed"

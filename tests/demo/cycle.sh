#!/usr/bin/env bash
# The main command's whole cycle on the host: tools/demo.sh lays out a
# workspace and runs a launcher there; the boxes are answered Yes and OK as a
# user would, the OK only once the compiled program exists (the launcher does
# not wait for the compiler, and neither would a user who read its message).
# Started without a terminal, the demo's own box or keys see the end of input.
# Usage: cycle.sh SOURCE_DIR BUILD_DIR SCRATCH forbegin|bat
set -uo pipefail
src=$1 build=$(cd "$2" && pwd) scratch=$3 demo=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_in() {
  grep -qF -- "$2" "$1" || { fail "$3: no '$2' in:"; sed 's/^/    /' "$1"; }
}
# Polls for a file, for at most ten seconds.
appears() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
ws=$scratch/workspace
program=$ws/ForBegin.exe
[ "$demo" = bat ] && program=$ws/bat.exe

{
  echo y
  appears "$program" || fail "$program was not made"
  echo o
} | env -u DISPLAY -u WAYLAND_DISPLAY DEMO_NO_BUILD=1 DEMO_BUILD="$build" DEMO_WORKSPACE="$ws" \
    setsid -w "$src/tools/demo.sh" "$demo" >"$scratch/log.txt" 2>&1
status=$?
[ $status = 0 ] || fail "demo.sh ended with $status"

log=$scratch/log.txt
if [ "$demo" = forbegin ]; then
  expect_in "$log" "notepad.exe (stand-in): no display" "the editor stand-in"
  expect_in "$log" "| ForBegin.kvt - COMPILE ? |" "the question"
  expect_in "$log" "tolvanik: ForBegin.kvt -> ForBegin.exe" "the compiler"
  expect_in "$log" "| ForBegin.kvt - COMPILE FINISHED ! |" "the finished box"
  expect_in "$log" "I = 12 0000000C " "the demo's box"
else
  expect_in "$log" "| TRANSLATE?" "the question"
  expect_in "$log" "sarpenol: bat.kvt -> bat.exe" "the translator"
  expect_in "$log" "| Compilation finished !!!" "the finished box"
  expect_in "$log" "Numbers: 00BC614E 12345678" "the demo's first page"
  # demo.sh waited for the archive copy before it listed the folder.
  for f in bat.exe bat.kvt; do
    cmp -s "$ws/$f" "$ws/pelmar/$f" || fail "pelmar/$f is not a copy of $f"
  done
  expect_in "$log" "== the archive" "the archive listing"
fi

[ $failures = 0 ] && echo "$demo cycle: all checks passed"
exit $((failures != 0))

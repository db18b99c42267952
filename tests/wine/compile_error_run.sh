#!/usr/bin/env bash
# The compiler stand-in under wine64, started as the launcher starts it (no
# console to print to): a refused source is shown in a box captioned with the
# compiler's name, and the program made before is gone, so that the launcher
# cannot start it as if it were fresh.
#
# usage: compile_error_run.sh <demo kit folder> <scratch>
set -euo pipefail
. "$(dirname "$0")/boxes.sh"
kit=$1 scratch=$2

rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
cp "$kit/tolvanik.exe" "$kit/kvrun.exe" "$kit/ForBegin.kvt" .
"$WINE" tolvanik.exe ForBegin.kvt ForBegin.exe </dev/null >/dev/null 2>&1 || stop "the sample source was refused"
[ -e ForBegin.exe ] || stop "no ForBegin.exe from the sample source"
echo "oops" >>ForBegin.kvt
start_program tolvanik.exe ForBegin.kvt ForBegin.exe </dev/null >/dev/null 2>&1
box=$(wait_for_box tolvanik "$pid")
[ -e ForBegin.exe ] && stop "the older ForBegin.exe is still there while the box is shown"
answer_box "$box" Return
wait_for_exit "$pid"
[ "$EXIT_CODE" != 0 ] || stop "tolvanik ended with 0 on a refused source"
echo "PASS: the refused source was shown in a box and the older program removed"

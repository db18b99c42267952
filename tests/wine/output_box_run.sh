#!/usr/bin/env bash
# Runs output_box.exe under Wine: its ShowOutput box must appear with the
# program's caption and close on OK, after which the program checks what the
# box showed and ends with exit code 0.
#
# usage: output_box_run.sh <output_box.exe>
set -euo pipefail
. "$(dirname "$0")/boxes.sh"

caption='kvtools output'
start_program "$1"

box=$(wait_for_box "$caption" "$pid")
answer_box "$box" Return
wait_for_exit "$pid" "$caption"
[ "$EXIT_CODE" = 0 ] || stop "exit code $EXIT_CODE"
echo "PASS: the output box appeared as \"$caption\" and closed on OK"

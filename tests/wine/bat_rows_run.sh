#!/usr/bin/env bash
# The demo kit's bat window under wine64 shows every row that lib keeps:
# bat_rows.exe writes a program that fills them all, the translator stand-in
# makes it, and while it runs bat_rows.exe reads its rows back from the
# screen.
#
# usage: bat_rows_run.sh <bat_rows.exe> <demo kit folder> <lib.dll> <scratch>
set -euo pipefail
. "$(dirname "$0")/boxes.sh"
checker=$1 kit=$2 lib=$3 scratch=$4

rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch"
cp "$checker" "$kit/sarpenol.com" "$kit/kvwin.exe" "$kit/import.clb" "$lib" .
"$WINE" bat_rows.exe --source | tr -d '\r' >rows.kvt
"$WINE" sarpenol.com rows.kvt rows.exe import.clb || stop "the translator refused rows.kvt"
start_program rows.exe
"$WINE" bat_rows.exe || stop "the rows were not all shown"
wait_for_exit "$pid"
echo "PASS: the bat window showed all of lib's rows"

#!/usr/bin/env bash
# Runs a program that consumers.sh built against the installed kit under Wine
# (the win64 kit under wine64, the win32 kit in the virtual machine), beside
# the kit's lib.dll:
#   caller-c, caller-cxx  the test caller: exit code 0 when every check held
#   caller-msvc           the same, linked by lld-link with no C runtime
#   caller-stdcall        the same, compiled with stdcall as the default (-mrtd)
#   output                the runtime example: its box appears and closes on OK
#   window                the lib example: its window appears in CellMode,
#                         a key switches it to ByteMode, Esc ends it
#   output-nosdk, window-nosdk  the same two, built by clang and lld-link with
#                         the kit's files in place of the SDK and C runtime
#                         (clang's build; clang-cl's is held to the same imports)
#
# usage: run_examples.sh <program> <scratch folder of consumers.sh>
set -euo pipefail
. "$(dirname "$0")/../wine/boxes.sh"

program=$1 scratch=$2
dir=$scratch/gnu exe=$program.exe
[ "$program" = caller-msvc ] && dir=$scratch/msvc exe=caller.exe
[ "$program" = caller-stdcall ] && dir=$scratch/msvc exe=caller-stdcall.exe
case $program in *-nosdk) program=${program%-nosdk} dir=$scratch/nosdk/clang exe=${program%-nosdk}.exe ;; esac
cp "$scratch/prefix/bin/lib.dll" "$dir/"
cd "$dir"

start_program "$exe"

case $program in
caller-*)
    wait_for_exit "$pid"
    [ "$EXIT_CODE" = 0 ] || stop "$program: check $EXIT_CODE failed"
    echo "PASS: $program ran every check against lib.dll and the runtime"
    ;;
output)
    box=$(wait_for_box "kvtools output example" "$pid")
    answer_box "$box" Return
    wait_for_exit "$pid"
    [ "$EXIT_CODE" = 0 ] || stop "exit code $EXIT_CODE"
    echo "PASS: the output example's box appeared and closed on OK"
    ;;
window)
    window=$(wait_for_box "kvtools lib example - CellMode" "$pid")
    press_key "$window" space 20 titled "$window" "kvtools lib example - ByteMode" ||
        stop "the window did not switch to ByteMode"
    answer_box "$window" Escape
    wait_for_exit "$pid"
    [ "$EXIT_CODE" = 0 ] || stop "exit code $EXIT_CODE"
    echo "PASS: the lib example's window painted CellMode, switched to ByteMode on a key and ended on Esc"
    ;;
esac

#!/usr/bin/env bash
# The compiler and translator stand-ins make programs that run, from the
# sample sources and from edited ones, and refuse what they cannot make.
# Usage: programs.sh BUILD_DIR SCRATCH
set -uo pipefail
build=$(cd "$1" && pwd) scratch=$2
made=$build/demo
. "$(dirname "$0")/../support/checks.sh"

rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
cp "$made/ForBegin.kvt" "$made/bat.kvt" "$made/import.clb" "$build/lib/lib.so" . || exit 1
# Keys and answers come from the scripts below, never from a terminal: the
# test runs in a session of its own, which has none.

# Sources that are missing or wrong make nothing.
refused() {  # WHAT PROGRAM COMMAND...
  local what=$1 program=$2
  shift 2
  rm -f "$program"
  if "$@" >out.txt 2>&1; then fail "$what: accepted"; fi
  [ -e "$program" ] && fail "$what: $program was made"
  [ -s out.txt ] || fail "$what: said nothing"
}
refused "tolvanik without its source" ForBegin.exe "$made/tolvanik.exe" missing.kvt ForBegin.exe
refused "sarpenol without its source" bat.exe "$made/sarpenol.com" missing.kvt bat.exe import.clb
refused "sarpenol without its import file" bat.exe "$made/sarpenol.com" bat.kvt bat.exe missing.clb
refused "tolvanik without a program name" ForBegin.exe "$made/tolvanik.exe" ForBegin.kvt
printf 'text fine\nfor 3 2\n' >bad.kvt
refused "tolvanik on a wrong statement" bad.exe "$made/tolvanik.exe" bad.kvt bad.exe
expect_in out.txt "bad.kvt:2: for:" "the fault's line"
printf 'library lib\n' >bad.kvt
refused "sarpenol on a library statement in the source" bad.exe "$made/sarpenol.com" bad.kvt bad.exe import.clb

# A refused source also takes away the program made before: the launcher
# starts it right after the compile, and it must not run as if fresh.
for pair in "tolvanik.exe ForBegin.kvt" "sarpenol.com bat.kvt import.clb"; do
  set -- $pair
  "$made/$1" "$2" old.exe ${3:-} >/dev/null 2>&1
  [ -e old.exe ] || fail "$1 made no old.exe from $2"
  printf '; fine\nnot a statement\n' >bad.kvt
  "$made/$1" bad.kvt old.exe ${3:-} >out.txt 2>&1 && fail "$1 accepted an unknown statement"
  [ -e old.exe ] && fail "$1 left the older old.exe in place of a refused source"
  expect_in out.txt "bad.kvt:2: unknown statement 'not'" "$1's message"
done

# Sources in UTF-8 with a byte-order mark are read; other encodings are
# refused in one line that says what is read.
printf '\xef\xbb\xbftext Gr\xc3\xbc\xc3\x9fe\r\n' >marked.kvt
"$made/tolvanik.exe" marked.kvt marked.exe >out.txt 2>&1 || fail "tolvanik on a UTF-8 source with its mark"
expect_in out.txt "marked.kvt -> marked.exe, 1 statement" "one statement"
grep -q "statements" out.txt && fail "one statement counted as 'statements'"
printf '\xef\xbb\xbfsay 07 x\n' >marked.kvt
"$made/sarpenol.com" marked.kvt marked.exe import.clb >out.txt 2>&1 || fail "sarpenol on a UTF-8 source with its mark"
printf '\xff\xfet\0e\0x\0t\0 \0A\0\r\0\n\0' >wide.kvt
refused "tolvanik on a UTF-16 source" wide.exe "$made/tolvanik.exe" wide.kvt wide.exe
expect_in out.txt "wide.kvt:1: the text is UTF-16: only ASCII or UTF-8 sources are read" "UTF-16"
[ "$(wc -l <out.txt)" = 1 ] || fail "UTF-16 refused in more than one line: $(cat -v out.txt)"

# A program that cannot be written is refused with the system's reason.
refused "tolvanik into a missing folder" nowhere/ForBegin.exe "$made/tolvanik.exe" ForBegin.kvt nowhere/ForBegin.exe
expect_in out.txt "tolvanik: cannot write nowhere/ForBegin.exe: No such file or directory" "a missing folder"

# An empty source (comments and blank lines only) makes a program that shows
# nothing, with a warning line.
printf '; nothing yet\n\n' >empty.kvt
"$made/tolvanik.exe" empty.kvt empty.exe >out.txt 2>&1 || fail "tolvanik on an empty source"
[ -x empty.exe ] || fail "tolvanik made nothing from an empty source"
expect_in out.txt "tolvanik: warning: empty.kvt has no statements: empty.exe shows nothing" "an empty source"
[ "$(grep -c warning out.txt)" = 1 ] || fail "an empty source: not one warning line: $(cat out.txt)"

# Compiles at once into one folder each write a temporary of their own: all
# of them make their programs.
pids=()
for i in 1 2 3 4 5 6 7 8; do
  "$made/tolvanik.exe" ForBegin.kvt "many$i.exe" >"many$i.txt" 2>&1 &
  pids+=($!)
done
for i in 1 2 3 4 5 6 7 8; do
  wait "${pids[$((i - 1))]}" || fail "compile $i of 8 at once failed: $(cat "many$i.txt")"
  [ -x "many$i.exe" ] || fail "compile $i of 8 at once made no program"
done
ls -A | grep -q '\.tmp$' && fail "compiles at once left temporaries: $(ls -A | grep '\.tmp$')"

# A compile that a signal ends leaves no temporary. Its temporary is named
# for its process, so a pipe of that name holds it while it writes. (Started
# with &, it would ignore Ctrl-C: it is given the default back.)
for signal in INT TERM HUP; do
  bash -c 'kill -STOP $$; exec env --default-signal=INT "$0" ForBegin.kvt signalled.exe' "$made/tolvanik.exe" &
  pid=$!
  within grep -q "^[0-9]* ([^)]*) T" "/proc/$pid/stat" || fail "$signal: the compiler did not wait to start"
  mkfifo ".tolvanik-$pid.tmp"
  kill -CONT $pid
  within grep -q "^[0-9]* (tolvanik.exe) S" "/proc/$pid/stat" || fail "$signal: the compiler did not start writing"
  kill -$signal $pid
  wait $pid 2>/dev/null
  status=$?
  [ $status -gt 128 ] || fail "$signal: the compiler ended with $status"
  [ -e ".tolvanik-$pid.tmp" ] && fail "$signal: the temporary was left behind"
  [ -e signalled.exe ] && fail "$signal: a program was made"
  rm -f ".tolvanik-$pid.tmp"
done

# A bare runner carries no program and says so.
if echo o | "$made/kvrun" >out.txt 2>&1; then fail "the bare runner ran"; fi
expect_in out.txt "bare runner" "the bare runner"

# ForBegin from the sample source: its box shows the loop and the four text
# forms, and the box's OK ends the program.
"$made/tolvanik.exe" ForBegin.kvt ForBegin.exe >out.txt 2>&1 || fail "tolvanik on the sample source"
[ -x ForBegin.exe ] || fail "ForBegin.exe is not a program"
echo o | ./ForBegin.exe >run.txt 2>&1 || fail "ForBegin.exe ended with $?"
for text in "| ForBegin " "I = 1 00000001 " "I = 10 0000000A " "I = 12 0000000C " \
            "Zero-terminated text, all of it." "| Counted text  " "Length-prefixed text." \
            "Line text, single TABs dropped, ending at a double TAB  " "> OK"; do
  expect_in run.txt "$text" "ForBegin.exe"
done
grep -q "not shown" run.txt && fail "PutLine went past the double TAB"

# An edited source makes a different program: the compiler is no copier.
sed -i 's/^for 1 12$/for 250 255/; s/^show ForBegin$/show Edited/' ForBegin.kvt
"$made/tolvanik.exe" ForBegin.kvt ForBegin.exe >out.txt 2>&1 || fail "tolvanik on the edited source"
echo o | ./ForBegin.exe >run.txt 2>&1 || fail "edited ForBegin.exe ended with $?"
expect_in run.txt "I = 255 000000FF " "edited ForBegin.exe"
expect_in run.txt "| Edited " "edited ForBegin.exe"
grep -q "I = 12 " run.txt && fail "edited ForBegin.exe still counts from 1"

# bat: both pages painted from the cells, with their colours, to the end.
"$made/sarpenol.com" bat.kvt bat.exe import.clb >out.txt 2>&1 || fail "sarpenol on the sample source"
printf 'xx' | ./bat.exe >run.txt 2>&1 || fail "bat.exe ended with $?"
expect_in run.txt $'\e[0;97;44m bat: text through lib, in character cells' "bat.exe, white on blue"
expect_in run.txt $'\e[0;93;40mYellow on black,\e[0;97;41m white on red,' "bat.exe, colours"
expect_in run.txt "Numbers: 00BC614E 12345678 FFFFFFFF 4294967295 " "bat.exe, numbers"
expect_in run.txt "Clr asked for 0 repaint(s)" "bat.exe, first page"
expect_in run.txt "Cleared: Clr asked the window to repaint" "bat.exe, after Clr"
expect_in run.txt "Clr asked for 1 repaint(s)" "bat.exe, after Clr"
[ "$(grep -o 'Press a key to end' run.txt | wc -l)" = 1 ] || fail "bat.exe did not end after its last key"

# 'q' ends it at the first page; without lib beside it, it does not start.
printf 'q' | ./bat.exe >run.txt 2>&1 || fail "bat.exe ended with $? on q"
grep -q "Cleared" run.txt && fail "bat.exe went on after q"
rm lib.so
if ./bat.exe </dev/null >run.txt 2>&1; then fail "bat.exe ran without lib.so"; fi
expect_in run.txt "cannot load" "bat.exe without lib.so"

finish "demo programs: all checks passed"

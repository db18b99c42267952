#!/usr/bin/env bash
# One launcher run as a user has it: the launcher in a scratch folder beside
# stand-ins for the programs it starts, its boxes answered with keys on the
# X display. Checks the boxes shown, the exit code, which programs were
# started and in what order, and for bat-make that the archive copy landed.
#
# usage: launcher_run.sh <launcher.exe> <yes|no|cancel> <stand-in.exe>
#                        <interpreter stand-in.exe> <scratch folder>
set -euo pipefail
. "$(dirname "$0")/boxes.sh"

launcher=$1 answer=$2 standin=$3 interpreter=$4 scratch=$5

case $answer in
    yes) key=y ;;
    no) key=n ;;
    cancel) key=Escape ;;
    *) stop "answer is yes, no or cancel, not $answer" ;;
esac

rm -rf "$scratch"
mkdir -p "$scratch/pelmar"
cp "$launcher" "$scratch/"
for name in notepad.exe tolvanik.exe ForBegin.exe sarpenol.com bat.exe; do
    cp "$standin" "$scratch/$name"
done
# Found before the system's interpreter, as the launcher's own folder is
# searched first; it records its line and hands it on to the real one.
cp "$interpreter" "$scratch/cmd.exe"
printf 'source of ForBegin\r\n' >"$scratch/ForBegin.kvt"
printf 'source of bat\r\n' >"$scratch/bat.kvt"
printf 'imports\r\n' >"$scratch/import.clb"
# bat-make's editor is named by its full path on drive C.
mkdir -p "$WINEPREFIX/drive_c/wind"
cp "$standin" "$WINEPREFIX/drive_c/wind/notepad.exe"

# Expected: the boxes as caption and key, then the programs started, in order.
case $(basename "$launcher"):$answer in
    forbegin-make.exe:*)
        question='ForBegin.kvt - COMPILE ?' finished='ForBegin.kvt - COMPILE FINISHED !'
        editor='notepad.exe ForBegin.kvt' tool='tolvanik.exe ForBegin.kvt ForBegin.exe' demo='ForBegin.exe'
        archive=() ;;
    bat-make.exe:*)
        question='bat.kvt' finished='bat.kvt'
        editor='c:\wind\notepad.exe bat.kvt' tool='sarpenol.com bat.kvt bat.exe import.clb' demo='bat.exe'
        archive=('cmd /c copy bat.* pelmar ') ;;
    *) stop "unknown launcher $launcher" ;;
esac
case $answer in
    yes) started=("$editor" "$tool" "$demo" "${archive[@]}") ;;
    no) started=("$editor" "$demo" "${archive[@]}") ;;
    cancel) started=("$editor" "${archive[@]}") ;;
esac

cd "$scratch"
start_program "$(basename "$launcher")"

box=$(wait_for_box "$question" "$pid")
answer_box "$box" "$key"
if [ "$answer" = yes ]; then
    box=$(wait_for_box "$finished" "$pid" "$box")
    answer_box "$box" Return
fi
wait_for_exit "$pid" "$question" "$finished"
[ "$EXIT_CODE" = 0 ] || stop "exit code $EXIT_CODE"

wait_for_prefix_idle
# Records in the order the processes were created; the record's own order
# breaks ties.
mapfile -t got < <(sort -s -t'|' -k1,1n started.log 2>/dev/null | cut -d'|' -f2- | tr -d '\r')
expected=$(printf '%s\n' "${started[@]}")
actual=$(printf '%s\n' "${got[@]}")
[ "$actual" = "$expected" ] || stop "programs started:
$actual
expected:
$expected"

[ ${#archive[@]} -eq 0 ] || copied_into pelmar bat.kvt bat.exe
echo "PASS: $(basename "$launcher") answered $answer"

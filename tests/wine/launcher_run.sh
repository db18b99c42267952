#!/usr/bin/env bash
# One launcher run as a user has it: the launcher in a scratch folder beside
# stand-ins for the programs it starts, its boxes answered with keys on the
# X display. Checks against its flow (tests/launchers/flows.txt) the boxes
# shown, the exit code, which programs were started and in what order, and
# where it archives, that the archive copy landed.
#
# usage: launcher_run.sh <launcher.exe> <yes|no|cancel> <stand-in.exe>
#                        <interpreter stand-in.exe> <scratch folder>
set -euo pipefail
. "$(dirname "$0")/boxes.sh"
. "$(dirname "$0")/../launchers/flows.sh"

launcher=$1 answer=$2 standin=$3 interpreter=$4 scratch=$5

case $answer in
    yes) key=y flow=yes ;;
    no) key=n flow=no ;;
    cancel) key=Escape flow=other ;;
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

# Expected: the boxes by caption, then the programs started, in order. The
# interpreter's own copy is started as "cmd /c <line>", which the
# interpreter's stand-in records.
name=$(basename "$launcher" .exe)
steps=$(flow_steps "$name" "$flow") || stop "no flow of $name"
mapfile -t captions < <(flow_captions "$name")
boxes=() started=() archives=
while IFS=$'\t' read -r kind line _ caption; do
    if [ "$kind" = box ]; then
        boxes+=("$caption")
    elif [[ $line == "copy "* ]]; then
        started+=("cmd /c $line") archives=yes
    else
        started+=("$line")
    fi
done <<<"$steps"

cd "$scratch"
start_program "$(basename "$launcher")"

# The question box is answered with the answer's key, any later box with OK.
box= press=$key
for caption in "${boxes[@]}"; do
    box=$(wait_for_box "$caption" "$pid" "$box")
    answer_box "$box" "$press"
    press=Return
done
wait_for_exit "$pid" "${captions[@]}"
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

[ -z "$archives" ] || copied_into pelmar bat.kvt bat.exe
echo "PASS: $(basename "$launcher") answered $answer"

#!/usr/bin/env bash
# The main job: one launcher's whole cycle in a workspace folder.
#
#   tools/demo.sh [forbegin|bat] [--wine]      (--help: the README's demo section)
#
# Builds what it needs (installing the missing Debian packages that it uses
# first), lays out workspace/host (or workspace/win32, workspace/win64) with
# the launchers, lib, the stand-ins for the editor, compiler, translator and
# demo runners and the sample sources, then runs the launcher there and
# waits, for ten minutes at most, until the programs that it started have
# ended; what still runs then, or when Ctrl-C stops the wait, it ends. With
# --wine the shipped win32 build runs under 32-bit Wine on the current
# display, or where this machine cannot run 32-bit programs, the win64 build
# under wine64. The sample sources are copied only when missing, so that
# edits made in the editor survive the next run; remove workspace/ to start
# afresh. One run at a time in a workspace and in a build folder. The last
# line says how the cycle went, and the exit code follows it (the README
# lists them).
#
# KV_BUILD (default build) holds the build folders, one a preset. For tests
# and development: DEMO_NO_BUILD=1 skips installing and building, and
# DEMO_BUILD then names the build folder to take the programs from;
# DEMO_WORKSPACE names the workspace, DEMO_WAIT the seconds to wait at most,
# and DEMO_WINE32 the 32-bit Wine loader.

# Started as `sh tools/demo.sh`, it starts again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# Ctrl-Z stops the whole job, this script with what it started; the shell
# takes the terminal back when it sees this script stop. A program at a box
# first gives the terminal its modes back, then stops: the script must stop
# only after that, or the shell could meet the terminal in single keys, and
# the box could be stopped for writing to a terminal that is no longer its
# own. So the script runs with Ctrl-Z ignored from its start, which bash
# then keeps for every process that it makes, also between a fork and an
# exec; what the launcher and the build start takes Ctrl-Z as usual, and
# follow (below) stops this script once everything of the run has stopped.
ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)
(((0x$ignored >> 19) & 1)) || exec env --ignore-signal=TSTP bash "$0" "$@"
# The repository is where the script lies, also when it is started through
# a link.
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)
cd "$root"
. tools/common.sh
# Standard error as the script found it, for the line that says that a
# signal ended the run, whatever the output is sent to at that moment.
exec {said_err}>&2
# Output into a pipe that has closed ends the run (the trap on SIGPIPE
# below) with the line that says so, without the shell's own complaint.
echo() { builtin echo "$@" 2>/dev/null; }

# Exit codes; the README lists them.
RAN=0 CANNOT_START=1 WRONG_USE=2 NO_PROGRAM=3 NOT_IN_TIME=4 STOPPED_WAITING=5

usage() { echo "usage: tools/demo.sh [forbegin|bat] [--wine]   (tools/demo.sh --help tells more)"; }
# The README's section on the demo kit is the help text.
help() {
  echo "usage: tools/demo.sh [forbegin|bat] [--wine]"
  echo
  awk '/^## The demo kit$/ { on = 1 } on && /^## / && !/^## The demo kit$/ { exit } on' "$root/README.md"
}
refuse() {
  echo "demo.sh: $*" >&2
  usage >&2
  exit $WRONG_USE
}
cannot() {
  echo "demo.sh: $*" >&2
  exit $CANNOT_START
}
# The system's reason in an error message such as "mkdir: cannot create
# directory 'x': Permission denied".
reason() { sed -n '$s/.*: //p' <<<"$1"; }

demo=
wine=0
for arg in "$@"; do
  case $arg in
    forbegin|bat)
      [ -z "$demo" ] || [ "$demo" = "$arg" ] ||
        refuse "one demo at a time: both '$demo' and '$arg' were given"
      demo=$arg ;;
    --wine) wine=1 ;;
    -h|--help) help; exit 0 ;;
    *) refuse "unknown argument '$arg'" ;;
  esac
done
demo=${demo:-forbegin}
bound=${DEMO_WAIT:-600}
[[ $bound =~ ^[0-9]{1,7}$ ]] && [ "$bound" -gt 0 ] ||
  refuse "DEMO_WAIT is the seconds to wait at most, a whole number above 0: not '$bound'"
# In decimal, whatever its leading zeros: 08 is eight seconds.
bound=$((10#$bound))
LOCK_WHAT=$demo
[ "$wine" = 0 ] || LOCK_WHAT+=" --wine"

# What to run: the host build, or with --wine the shipped win32 build under
# 32-bit Wine where this machine can run it, else its win64 twin.
preset=host exe= loader=
if [ "$wine" = 1 ]; then
  exe=.exe
  wine32=${DEMO_WINE32:-/usr/lib/wine/wine}
  if [ -x "$wine32" ] && timeout 20 "$wine32" --version >/dev/null 2>&1; then
    preset=win32 loader=$wine32
    echo "== --wine: the shipped win32 files, under 32-bit Wine ($wine32)"
  else
    if [ -e "$wine32" ]; then
      why="$wine32 is installed but does not run here (a kernel without 32-bit support runs no 32-bit programs)"
    else
      why="32-bit Wine is not installed ($wine32 is missing)"
    fi
    preset=win64 loader=$(command -v wine64 || echo /usr/lib/wine/wine64)
    echo "== --wine: the shipped files are the win32 build, and this machine cannot run them:"
    echo "   $why."
    echo "   It runs the win64 build of the same sources under wine64 instead. For the real files, on a"
    echo "   machine whose kernel runs 32-bit programs, as root:"
    echo "   dpkg --add-architecture i386 && apt-get update && apt-get install wine32"
  fi
fi
build=$(build_dir "$preset")
[ -z "${DEMO_NO_BUILD:-}" ] || build=${DEMO_BUILD:-$build}
ws=${DEMO_WORKSPACE:-workspace/$preset}
case $build in /*) ;; *) build=$root/$build ;; esac
case $ws in /*) ;; *) ws=$root/$ws ;; esac
# A folder as the messages name it: within the repository from its top, and
# with the bytes that could act on the terminal shown as the boxes show
# them ("^[", "<U+009B>").
shown() {
  local path=${1#"$root"/} out= c code i
  local LC_ALL=C
  for ((i = 0; i < ${#path}; i++)); do
    c=${path:i:1}
    printf -v code %d "'$c"
    if ((code < 32 || code == 127)); then
      printf -v c '^%b' "\\x$(printf %02X $((code ^ 64)))"
    elif ((code == 0xC2)); then
      printf -v code %d "'${path:i+1:1}"
      ((code < 0x80 || code > 0x9F)) || { printf -v c '<U+%04X>' $code; i=$((i + 1)); }
    fi
    out+=$c
  done
  printf '%s\n' "$out"
}

# The boxes and windows of --wine are answered on a display: make sure that
# there is one before building anything.
no_display() {
  echo "demo.sh: --wine shows real Windows boxes and windows that you answer, and $1." >&2
  echo "         Run it from a terminal of your desktop session (or over ssh -X), where DISPLAY" >&2
  echo "         names a display that you see. Without one, tools/demo.sh (no --wine) runs the" >&2
  echo "         same cycle in this terminal." >&2
  exit $CANNOT_START
}
display_answers() {
  if command -v xdpyinfo >/dev/null; then
    timeout 5 xdpyinfo >/dev/null 2>&1
  elif command -v xdotool >/dev/null; then
    timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1
  else
    echo "   (xdpyinfo is missing, so the display is not checked: tools/test/deps.sh wine installs it)"
  fi
}
if [ -z "${DEMO_NO_BUILD:-}" ]; then
  groups=(host)
  [ "$wine" = 1 ] && groups=(windows wine)
fi
if [ "$wine" = 1 ]; then
  [ -n "${DISPLAY:-}" ] || no_display "DISPLAY is not set"
  [ -z "${DEMO_NO_BUILD:-}" ] && { tools/test/deps.sh "${groups[@]}" || exit $CANNOT_START; }
  display_answers || no_display "the display $DISPLAY does not answer (xdpyinfo, 5 s)"
fi

# A folder that this run writes into: made where missing, and tried with a
# file of its own, so that a read-only tree or a folder of another user is
# named with the system's reason before anything else happens.
writable() {  # FOLDER WHAT HOW_TO_MOVE_IT
  local out tried
  [ ! -e "$1" ] || [ -d "$1" ] || cannot "$2 $(shown "$1") is a file, not a folder; $3"
  out=$(mkdir -p -- "$1" 2>&1) || cannot "cannot make $2 $(shown "$1"): $(reason "$out"); $3"
  tried=$(mktemp -p "$1" .kvtools-written.XXXXXX 2>&1) || cannot "cannot write in $2 $(shown "$1"): $(reason "$tried"); $3"
  rm -f -- "$tried"
}

# What this run started, for the traps: the launcher's mark, the Wine server.
# A signal ends the run at any stage, with a line that says so on standard
# error as the script found it: standard output may be a pipe that has
# closed, or the build's log, which is removed.
mark= wineserver= report= build_mark=
interrupted() {
  trap - INT TERM HUP QUIT
  trap '' PIPE
  set +e
  exec >&"$said_err" 2>&"$said_err"
  [ -z "$build_mark" ] || end_pids "$build_mark"
  echo
  { [ -n "$mark$wineserver" ] && end_started "== interrupted"; } || echo "== interrupted"
  exit $((128 + $1))
}
trap 'interrupted 1' HUP
trap 'interrupted 2' INT
trap 'interrupted 3' QUIT
trap 'interrupted 13' PIPE
trap 'interrupted 15' TERM

# The processes whose environment holds MARK (NAME=VALUE): what this run
# started, however it was started.
marked_pids() {
  local file pid
  for file in $(grep -lzxF "$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    echo "${pid%/environ}"
  done
}
# Ends the processes that carry MARK: asked first, then made to.
end_pids() {
  local pids i
  pids=$(marked_pids "$1")
  [ -n "$pids" ] || return 0
  kill -TERM $pids 2>/dev/null || true
  for ((i = 0; i < 20; i++)); do
    [ -n "$(marked_pids "$1")" ] || return 0
    sleep 0.1
  done
  pids=$(marked_pids "$1")
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
}

# stop_with MARK: stops this script where each process that carries MARK
# has stopped (one at least).
stop_with() {
  local pid line state stopped=
  for pid in $(marked_pids "$1"); do
    read -r line 2>/dev/null <"/proc/$pid/stat" || continue
    state=${line##*) } state=${state%% *}
    case $state in T) stopped=1 ;; Z | X) ;; *) return 0 ;; esac
  done
  [ -z "$stopped" ] || kill -STOP $$
}
# follow PID MARK: waits until PID has ended, taking signals meanwhile, and
# stops with what carries MARK.
follow() {
  while kill -0 "$1" 2>/dev/null; do
    stop_with "$2"
    sleep 0.1
  done
}
put_temp=
cleanup() {
  [ -z "$put_temp" ] || rm -f -- "$put_temp"
  [ -z "$report" ] || rm -f -- "$report"
  [ -z "${log:-}" ] || rm -f -- "$log"
}
trap cleanup EXIT

# The workspace: one run at a time, checked before anything is built.
writable "$ws" "the workspace" "DEMO_WORKSPACE names another"
lock_folder "$ws" stop ||
  cannot "one run at a time in a workspace: wait for that one to end, or close its programs"

if [ -z "${DEMO_NO_BUILD:-}" ]; then
  [ "$wine" = 1 ] || tools/test/deps.sh "${groups[@]}" || exit $CANNOT_START
  writable "$build" "the build folder" "KV_BUILD names a folder for the build folders"
  lock_folder "$(build_dir "$preset")" wait || exit $CANNOT_START
  echo "== building the $preset preset in $(shown "$build")"
  log=$(mktemp)
  # In the background, so that a signal to this script is taken at once;
  # marked, so that such a signal ends it.
  build_mark=KVTOOLS_DEMO_BUILD=$$-$(date +%s%N)
  (
    export "${build_mark%%=*}=${build_mark#*=}"
    cmake() { env --default-signal=TSTP cmake "$@"; }
    build "$preset" --target forbegin-make bat-make lib tolvanik sarpenol kvrun kvwin
  ) >"$log" 2>&1 &
  builder=$!
  follow $builder "$build_mark"
  if ! wait $builder; then
    cat "$log" >&2
    cannot "the build failed (its output is above)"
  fi
  build_mark=
fi

files=("$build/launchers/forbegin-make$exe" "$build/launchers/bat-make$exe"
       "$build/demo/tolvanik.exe" "$build/demo/sarpenol.com" "$build/demo/kvrun$exe" "$build/demo/kvwin$exe")
if [ "$wine" = 1 ]; then files+=("$build/lib/lib.dll"); else files+=("$build/lib/lib.so"); fi
for f in "${files[@]}"; do
  [ -f "$f" ] || cannot "$(shown "$f") is missing: the build did not make it"
done
# Room for the programs, then for a made program three times over: itself,
# its temporary while it is written, and its archive copy.
need=$(stat -c %s "${files[@]}" | awk '{ sum += $1; if ($1 > most) most = $1 } END { print int((sum + 3 * most) / 1024) + 1024 }')
free=$(df -Pk -- "$ws" | awk 'NR == 2 { print $4 }')
[ "$free" -ge "$need" ] ||
  cannot "the workspace $(shown "$ws") has $free KB free, and the cycle needs about $need KB"

# Programs refreshed on every run, sources kept; the build folder is held
# until they are taken. Each is written under a name of its own and renamed
# into place: a program that still runs keeps its file.
put() {  # SOURCE NAME
  local out
  out=$(mktemp -p "$ws" ".$2.XXXXXX" 2>&1) || cannot "cannot put $2 into the workspace: $(reason "$out")"
  put_temp=$out
  out=$(cp -- "$1" "$put_temp" 2>&1 && chmod --reference="$1" -- "$put_temp" 2>&1 &&
        mv -f -- "$put_temp" "$ws/$2" 2>&1) || cannot "cannot put $2 into the workspace: $(reason "$out")"
  put_temp=
}
for f in "${files[@]}"; do put "$f" "${f##*/}"; done
[ "$wine" = 1 ] || put "$root/demo/notepad.sh" notepad.exe
for f in ForBegin.kvt bat.kvt import.clb; do
  [ -e "$ws/$f" ] || put "$root/demo/$f" "$f"
done
unlock_folder "$(build_dir "$preset")"
# The archive folder that bat-make's copy fills. The interpreter's copy would
# join the files into one file of that name if the folder were missing.
[ ! -e "$ws/pelmar" ] || [ -d "$ws/pelmar" ] || rm -f -- "$ws/pelmar"
mkdir -p -- "$ws/pelmar"
ws=$(cd "$ws" && pwd -P)

program=ForBegin.exe source=ForBegin.kvt compiler=tolvanik.exe
[ "$demo" = bat ] && program=bat.exe source=bat.kvt compiler=sarpenol.com
if [ "$demo" = forbegin ]; then
  echo "== forbegin-make in $(shown "$ws"): the editor opens ForBegin.kvt; answer the box"
  echo "   Yes to compile it with tolvanik.exe and run ForBegin.exe, No to run the last ForBegin.exe."
else
  echo "== bat-make in $(shown "$ws"): the editor opens bat.kvt; answer the box Yes to translate it"
  echo "   with sarpenol.com and run bat.exe, No to run the last bat.exe; bat.* is then copied to pelmar."
fi

# The stand-ins add a line for what they did to this file: "made PROGRAM",
# "refused PROGRAM", "ran PROGRAM". It is named relative to the workspace,
# where the launcher and everything it starts run, so that Windows programs
# under Wine find it too.
report=$ws/.demo-report
rm -f -- "$report"
export KVTOOLS_DEMO_REPORT=.demo-report

# Ends what the launcher started and still runs, and says so after TEXT;
# false when nothing ran.
end_started() {
  if [ -n "$wineserver" ]; then
    "$wineserver" -k 2>/dev/null || true
    echo "$1: ended the Wine programs of $(shown "$WINEPREFIX")"
    return
  fi
  local running
  running=$(started)
  [ -n "$running" ] || return 1
  end_pids "KVTOOLS_DEMO_RUN=$mark"
  echo "$1: ended what $demo-make started: $running"
}

# The launcher does not wait for what it starts; this script does, so that
# the demo keeps the terminal, but for no longer than the bound.
stopped_waiting() {
  end_started "== stopped waiting after $bound s"
  exit $STOPPED_WAITING
}
if [ "$wine" = 1 ]; then
  # A prefix of the demo's own, beside the workspace: every Wine process in
  # it is the demo's.
  export WINEPREFIX=${ws%/*}/wineprefix WINEDEBUG=-all
  [ "$preset" = win32 ] && export WINEPREFIX=${ws%/*}/wineprefix32 WINEARCH=win32
  wineserver=$(dirname "$loader")/wineserver
  [ -d "$WINEPREFIX/drive_c/windows" ] || unlocked "$loader" wineboot -i
  # bat-make names its editor c:\wind\notepad.exe: Wine's own notepad, put there.
  mkdir -p -- "$WINEPREFIX/drive_c/wind"
  cp -f "$WINEPREFIX/drive_c/windows/notepad.exe" "$WINEPREFIX/drive_c/wind/notepad.exe"
  # Wine's console draws what a program writes to a terminal with cursor
  # codes around each character; through pipes it passes the lines as they
  # are.
  (cd "$ws" && unlocked env --default-signal=TSTP "$loader" "$demo-make.exe") > >(unlocked cat) 2> >(unlocked cat >&2) ||
    echo "== $demo-make ended with code $?"
  echo "== waiting for the Wine programs of $(shown "$WINEPREFIX") (close the editor and the demo;"
  echo "   at most $bound s, Ctrl-C stops waiting and ends them)"
  # In the background, so that a signal to this script is taken at once.
  timeout "$bound" "$wineserver" -w &
  wait $! || stopped_waiting
else
  if [ "$demo" = bat ] && [ ! -e /wind/notepad.exe ]; then
    printf "%s\n" "   Note: bat-make starts its editor as c:\\wind\\notepad.exe, which is /wind/notepad.exe here."
    echo "   It is missing, so that step is passed over in silence; this script writes nothing outside"
    echo "   the repository. To have it: install -D $(shown "$ws")/notepad.exe /wind/notepad.exe"
  fi
  # Everything that the launcher starts inherits this mark in its
  # environment, however it was started: that is what the script waits for
  # and ends, and nothing else that happens to run in the workspace. The
  # editor stand-in drops the mark, so that an open editor is not waited for.
  mark=$$-$(date +%s%N)
  started() {
    local pid list=
    for pid in $(marked_pids "KVTOOLS_DEMO_RUN=$mark"); do
      list+="${list:+, }$(cat "/proc/$pid/comm" 2>/dev/null) (pid $pid)"
    done
    printf "%s" "$list"
  }
  # In the background, so that a signal to this script is taken at once,
  # with the terminal as its input and the keys' signals as usual. A
  # launcher that a signal ended at a box gave no answer: the run ends as
  # that signal would end it.
  (cd "$ws" && unlocked env --default-signal=INT,QUIT,TSTP "KVTOOLS_DEMO_RUN=$mark" "./$demo-make") <&0 &
  launcher=$!
  follow $launcher "KVTOOLS_DEMO_RUN=$mark"
  status=0
  wait $launcher || status=$?
  [ $status -le 128 ] || interrupted $((status - 128))
  [ $status = 0 ] || echo "== $demo-make ended with code $status"
  deadline=$((SECONDS + bound)) said=
  while running=$(started) && [ -n "$running" ]; do
    if [ "$running" != "$said" ]; then
      echo "== waiting for what $demo-make started: $running (at most $bound s; Ctrl-C stops waiting)"
      said=$running
    fi
    [ $SECONDS -lt $deadline ] || stopped_waiting
    stop_with "KVTOOLS_DEMO_RUN=$mark"
    sleep 0.2
  done
fi
mark= wineserver=

if [ "$demo" = bat ]; then
  echo "== the archive, $(shown "$ws")/pelmar:"
  if [ -z "$(ls -A "$ws/pelmar")" ]; then echo "   (empty)"; else ls -l "$ws/pelmar"; fi
fi

# How the cycle went, from what the stand-ins reported, in their order.
line_of() { [ ! -e "$report" ] || awk -v line="$1 $program" '$0 == line { print NR; exit }' "$report"; }
made=$(line_of made) refused=$(line_of refused) ran=$(line_of ran)
if [ -n "$refused" ]; then
  echo "== the compile failed and made no $program: $compiler says why above. Mend that, then run the"
  echo "   demo again and answer Yes."
  [ -z "$ran" ] || echo "   The $program that ran was an older one, which $compiler could not remove."
  exit $NO_PROGRAM
elif [ -n "$made" ] && [ -n "$ran" ] && [ "$ran" -gt "$made" ]; then
  echo "== the demo ran: $program, compiled from $source in this run"
  exit $RAN
elif [ -n "$made" ]; then
  if [ -n "$ran" ]; then
    echo "== OK came before $compiler had finished, so the $program that ran was the one made before;"
  else
    echo "== OK came before $compiler had finished, so there was no $program to run yet;"
  fi
  echo "   the new one is there now: run the demo again and answer No to run it."
  exit $NOT_IN_TIME
elif [ -n "$ran" ]; then
  echo "== the demo ran: $program, as made before this run"
  [ ! "$ws/$source" -nt "$ws/$program" ] ||
    echo "   Your edits of $source are newer: answer Yes next time to compile them."
  exit $RAN
elif [ -e "$ws/$program" ]; then
  echo "== nothing was compiled or run: the answer was Cancel (no answer counts as Cancel)"
  exit $RAN
else
  echo "== there is no $program yet, so nothing ran: run the demo again and answer Yes to compile $source"
  exit $NO_PROGRAM
fi

#!/usr/bin/env bash
# The main job: one launcher's whole cycle in a workspace folder.
#
#   tools/demo.sh [forbegin|bat] [--wine]      (--help: the README's demo section)
#
# Builds what it needs (installing missing Debian packages first), lays out
# workspace/host (or workspace/win32, workspace/win64) with the launchers,
# lib, the stand-ins for the editor, compiler, translator and demo runners
# and the sample sources, then runs the launcher there and waits, for ten
# minutes at most, until the programs that it started have ended. With
# --wine the shipped win32 build runs under 32-bit Wine on the current
# display, or where this machine cannot run 32-bit programs, the win64 build
# under wine64. The sample sources are copied only when missing, so that
# edits made in the editor survive the next run; remove workspace/ to start
# afresh.
#
# KV_BUILD (default build) holds the build folders, one a preset. For tests
# and development: DEMO_BUILD names the build folder itself,
# DEMO_WORKSPACE the workspace, DEMO_NO_BUILD=1 skips installing and
# building, DEMO_WAIT the seconds to wait at most, and DEMO_WINE32 the 32-bit
# Wine loader.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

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
  exit 2
}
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
build=${DEMO_BUILD:-${KV_BUILD:-build}/$preset}
ws=${DEMO_WORKSPACE:-workspace/$preset}
case $build in /*) ;; *) build=$root/$build ;; esac
case $ws in /*) ;; *) ws=$root/$ws ;; esac

# The boxes and windows of --wine are answered on a display: make sure that
# there is one before building anything.
no_display() {
  echo "demo.sh: --wine shows real Windows boxes and windows that you answer, and $1." >&2
  echo "         Run it from a terminal of your desktop session (or over ssh -X), where DISPLAY" >&2
  echo "         names a display that you see. Without one, tools/demo.sh (no --wine) runs the" >&2
  echo "         same cycle in this terminal." >&2
  exit 1
}
display_answers() {
  if command -v xdpyinfo >/dev/null; then
    timeout 5 xdpyinfo >/dev/null 2>&1
  elif command -v xdotool >/dev/null; then
    timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1
  else
    echo "   (xdpyinfo is missing, so the display is not checked: tools/test/deps.sh installs it)"
  fi
}
if [ "$wine" = 1 ]; then
  [ -n "${DISPLAY:-}" ] || no_display "DISPLAY is not set"
  [ -z "${DEMO_NO_BUILD:-}" ] && tools/test/deps.sh
  display_answers || no_display "the display $DISPLAY does not answer (xdpyinfo, 5 s)"
fi

if [ -z "${DEMO_NO_BUILD:-}" ]; then
  [ "$wine" = 1 ] || tools/test/deps.sh
  echo "== building the $preset preset in ${build#"$root"/}"
  log=$(mktemp)
  if ! { cmake --preset "$preset" -B "$build" &&
         cmake --build "$build" -j "$(nproc)" --target forbegin-make bat-make lib tolvanik sarpenol kvrun kvwin
       } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi

# The workspace: programs refreshed on every run, sources kept.
mkdir -p "$ws"
ws=$(cd "$ws" && pwd -P)
cp -f "$build/launchers/forbegin-make$exe" "$build/launchers/bat-make$exe" \
      "$build/demo/tolvanik.exe" "$build/demo/sarpenol.com" \
      "$build/demo/kvrun$exe" "$build/demo/kvwin$exe" "$ws/"
if [ "$wine" = 1 ]; then
  cp -f "$build/lib/lib.dll" "$ws/"
else
  cp -f "$build/lib/lib.so" "$ws/"
  cp -f "$root/demo/notepad.sh" "$ws/notepad.exe"
fi
for f in ForBegin.kvt bat.kvt import.clb; do
  [ -e "$ws/$f" ] || cp "$root/demo/$f" "$ws/"
done
# The archive folder that bat-make's copy fills. The interpreter's copy would
# join the files into one file of that name if the folder were missing.
[ -d "$ws/pelmar" ] || { rm -f "$ws/pelmar"; mkdir "$ws/pelmar"; }

if [ "$demo" = forbegin ]; then
  echo "== forbegin-make in ${ws#"$root"/}: the editor opens ForBegin.kvt; answer the box"
  echo "   Yes to compile it with tolvanik.exe and run ForBegin.exe, No to run the last ForBegin.exe."
else
  echo "== bat-make in ${ws#"$root"/}: the editor opens bat.kvt; answer the box Yes to translate it"
  echo "   with sarpenol.com and run bat.exe, No to run the last bat.exe; bat.* is then copied to pelmar."
fi

# The launcher does not wait for what it starts; this script does, so that
# the demo keeps the terminal, but for no longer than this many seconds.
bound=${DEMO_WAIT:-600}
gave_up() {
  echo "== stopped waiting after $bound s; still running: $1"
  echo "   They run on by themselves; end them when you are done with them."
}
if [ "$wine" = 1 ]; then
  # A prefix of the demo's own: every Wine process in it is the demo's.
  export WINEPREFIX=$root/workspace/wineprefix WINEDEBUG=-all
  [ "$preset" = win32 ] && export WINEPREFIX=$root/workspace/wineprefix32 WINEARCH=win32
  wineserver=$(dirname "$loader")/wineserver
  mkdir -p "${WINEPREFIX%/*}"
  [ -d "$WINEPREFIX/drive_c/windows" ] || "$loader" wineboot -i
  # bat-make names its editor c:\wind\notepad.exe: Wine's own notepad, put there.
  mkdir -p "$WINEPREFIX/drive_c/wind"
  cp -f "$WINEPREFIX/drive_c/windows/notepad.exe" "$WINEPREFIX/drive_c/wind/notepad.exe"
  (cd "$ws" && exec "$loader" "$demo-make.exe") || echo "== $demo-make ended with code $?"
  echo "== waiting for the Wine programs of ${WINEPREFIX#"$root"/} (close the editor and the demo;"
  echo "   at most $bound s, Ctrl-C stops waiting)"
  timeout "$bound" "$wineserver" -w || gave_up "the Wine programs of ${WINEPREFIX#"$root"/}"
else
  if [ "$demo" = bat ] && [ ! -e /wind/notepad.exe ]; then
    printf "%s\n" "   Note: bat-make starts its editor as c:\\wind\\notepad.exe, which is /wind/notepad.exe here."
    echo "   It is missing, so that step is passed over in silence; this script writes nothing outside"
    echo "   the repository. To have it: install -D ${ws#"$root"/}/notepad.exe /wind/notepad.exe"
  fi
  # Everything that the launcher starts inherits this mark in its
  # environment, however it was started: that is what the script waits for,
  # and nothing else that happens to run in the workspace. The editor
  # stand-in drops the mark, so that an open editor is not waited for.
  mark=$$-$(date +%s%N)
  (cd "$ws" && exec env "KVTOOLS_DEMO_RUN=$mark" "./$demo-make") || echo "== $demo-make ended with code $?"
  started() {
    local file pid list=
    for file in $(grep -lzxF "KVTOOLS_DEMO_RUN=$mark" /proc/[0-9]*/environ 2>/dev/null); do
      pid=${file#/proc/}
      pid=${pid%/environ}
      list+="${list:+, }$(cat "/proc/$pid/comm" 2>/dev/null) (pid $pid)"
    done
    printf "%s" "$list"
  }
  deadline=$((SECONDS + bound)) said=
  while running=$(started) && [ -n "$running" ]; do
    if [ "$running" != "$said" ]; then
      echo "== waiting for what $demo-make started: $running (at most $bound s; Ctrl-C stops waiting)"
      said=$running
    fi
    [ $SECONDS -lt $deadline ] || { gave_up "$running"; break; }
    sleep 0.2
  done
fi

program=ForBegin.exe source=ForBegin.kvt
[ "$demo" = bat ] && program=bat.exe source=bat.kvt
if [ ! -e "$ws/$program" ]; then
  echo "== there is no $program in the workspace: the compiler removes it when it refuses the source"
  echo "   (its message is above), and makes it when you answer Yes. Fix $source and run the demo again."
elif [ "$ws/$source" -nt "$ws/$program" ]; then
  echo "== $program is older than your edits of $source: answer Yes next time to make it anew"
fi
if [ "$demo" = bat ]; then
  echo "== the archive, ${ws#"$root"/}/pelmar:"
  if [ -z "$(ls -A "$ws/pelmar")" ]; then echo "   (empty)"; else ls -l "$ws/pelmar"; fi
fi

#!/usr/bin/env bash
# The main job: one launcher's whole cycle in a workspace folder.
#
#   tools/demo.sh [forbegin|bat] [--wine]
#
# Builds what it needs (installing missing Debian packages first), lays out
# workspace/host (or workspace/win64) with the launchers, lib, the stand-ins
# for the editor, compiler, translator and demo runners and the sample
# sources, then runs the launcher there and waits until the programs that it
# started have ended. With --wine the win64 build runs under wine64 on the
# current display. The sample sources are copied only when missing, so that
# edits made in the editor survive the next run; remove workspace/ to start
# afresh.
#
# For tests and development: DEMO_BUILD names the build folder,
# DEMO_WORKSPACE the workspace, and DEMO_NO_BUILD=1 skips installing and
# building.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

usage() { echo "usage: tools/demo.sh [forbegin|bat] [--wine]"; }
demo=forbegin
wine=0
for arg in "$@"; do
  case $arg in
    forbegin|bat) demo=$arg ;;
    --wine) wine=1 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

preset=host; exe=
[ "$wine" = 1 ] && { preset=win64; exe=.exe; }
build=${DEMO_BUILD:-build/$preset}
ws=${DEMO_WORKSPACE:-workspace/$preset}
case $build in /*) ;; *) build=$root/$build ;; esac
case $ws in /*) ;; *) ws=$root/$ws ;; esac

if [ "$wine" = 1 ] && [ -z "${DISPLAY:-}" ]; then
  echo "demo.sh: --wine shows real windows and needs a display (DISPLAY is not set)." >&2
  echo "         Run it from a desktop session, or under xvfb-run to see nothing." >&2
  exit 1
fi

if [ -z "${DEMO_NO_BUILD:-}" ]; then
  tools/test/deps.sh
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

if [ "$wine" = 1 ]; then
  export WINEPREFIX=$root/workspace/wineprefix WINEDEBUG=-all
  wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
  mkdir -p "${WINEPREFIX%/*}"
  [ -d "$WINEPREFIX/drive_c/windows" ] || "$wine64" wineboot -i
  # bat-make names its editor c:\wind\notepad.exe: Wine's own notepad, put there.
  mkdir -p "$WINEPREFIX/drive_c/wind"
  cp -f "$WINEPREFIX/drive_c/windows/notepad.exe" "$WINEPREFIX/drive_c/wind/notepad.exe"
  (cd "$ws" && exec "$wine64" "$demo-make.exe") || echo "== $demo-make ended with code $?"
  echo "== waiting for the programs it started (close the editor and the demo)"
  "$(command -v wineserver || echo /usr/lib/wine/wineserver)" -w
else
  if [ "$demo" = bat ] && [ ! -e /wind/notepad.exe ]; then
    printf "%s\n" "   Note: bat-make starts its editor as c:\\wind\\notepad.exe, which is /wind/notepad.exe here."
    echo "   It is missing, so that step is passed over in silence; this script writes nothing outside"
    echo "   the repository. To have it: install -D ${ws#"$root"/}/notepad.exe /wind/notepad.exe"
  fi
  (cd "$ws" && exec "./$demo-make") || echo "== $demo-make ended with code $?"
  # The launcher does not wait for what it starts; this script does, so that
  # the demo keeps the terminal. Everything it started runs in the workspace.
  busy() {
    [ -n "$(find /proc -mindepth 2 -maxdepth 2 -name cwd -lname "$ws" -print -quit 2>/dev/null)" ]
  }
  while busy; do sleep 0.2; done
fi

program=ForBegin.exe
[ "$demo" = bat ] && program=bat.exe
[ -e "$ws/$program" ] || echo "== there is no $program in the workspace yet: answer Yes to make it"
if [ "$demo" = bat ]; then
  echo "== the archive, ${ws#"$root"/}/pelmar:"
  if [ -z "$(ls -A "$ws/pelmar")" ]; then echo "   (empty)"; else ls -l "$ws/pelmar"; fi
fi

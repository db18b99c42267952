#!/usr/bin/env bash
# The commands' lines: tools/demo.sh's --help, wrong arguments, the checks
# of --wine before anything is built, the packages that each command asks
# for, the test command's stages, and the demo's waiting: its bound, and
# what it ends when it stops. The launcher here is a script that starts one
# long program; nothing is built.
# Usage: command.sh SOURCE_DIR SCRATCH
set -uo pipefail
src=$1 scratch=$2
. "$src/tests/support/checks.sh"
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1

# Runs demo.sh with its output in out.txt, for at most 30 seconds; sets status.
demo() {
  timeout 30 env DEMO_NO_BUILD=1 DEMO_BUILD="$scratch/build" DEMO_WORKSPACE="$scratch/workspace" \
    "$src/tools/demo.sh" "$@" </dev/null >out.txt 2>&1
  status=$?
}

# --help is the README's section on the demo kit, whole.
demo --help
[ $status = 0 ] || fail "--help ended with $status"
sed -n '/^## The demo kit$/,/^## /p' "$src/README.md" | sed '$d' >section.txt
[ -s section.txt ] || fail "the README has no section '## The demo kit'"
tail -n +3 out.txt | diff section.txt - >/dev/null || fail "--help is not the README's demo section: $(head -5 out.txt)"

# Wrong arguments are named, and two demos are one too many.
refused() {  # WHAT TEXT ARGUMENTS...
  local what=$1 text=$2
  shift 2
  demo "$@"
  [ $status = 2 ] || fail "$what: ended with $status"
  expect_in out.txt "$text" "$what"
}
refused "a wrong argument" "unknown argument '--wien'" --wien
refused "a wrong demo" "unknown argument 'forbeginn'" forbeginn
refused "two demos" "one demo at a time: both 'forbegin' and 'bat' were given" forbegin bat

# --wine first says which build it runs, then needs a display that answers:
# without one it stops at once, says so and what to do, and names no way of
# running without a display that one could answer.
printf '#!/bin/sh\nexit 0\n' >wine32-runs
printf '#!/bin/sh\nexit 1\n' >wine32-fails
chmod +x wine32-runs wine32-fails
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for wine32 in "$scratch/wine32-runs" "$scratch/wine32-fails" /nowhere/wine; do
  for display in "" ":$free"; do
    what="--wine with ${display:-no display}, 32-bit Wine ${wine32##*/}"
    start=$SECONDS
    DISPLAY=$display DEMO_WINE32=$wine32 demo --wine
    [ $status = 1 ] || fail "$what: ended with $status"
    [ $((SECONDS - start)) -le 15 ] || fail "$what: took $((SECONDS - start)) s"
    if [ -z "$display" ]; then
      expect_in out.txt "DISPLAY is not set" "$what"
    else
      expect_in out.txt "the display :$free does not answer" "$what"
    fi
    expect_in out.txt "Run it from a terminal of your desktop session" "$what"
    grep -qi "xvfb" out.txt && fail "$what: points to Xvfb, under which no box can be answered"
    case $wine32 in
      *-runs) expect_in out.txt "the shipped win32 files, under 32-bit Wine" "$what" ;;
      *-fails) expect_in out.txt "wine32-fails is installed but does not run here" "$what" ;;
      *) expect_in out.txt "32-bit Wine is not installed (/nowhere/wine is missing)" "$what" ;;
    esac
    case $wine32 in *-runs) ;; *) expect_in out.txt "apt-get install wine32" "$what" ;; esac
  done
done

# Each command installs only what it uses. Here no package is installed and
# the user is not root: one line names the missing packages and the command
# that installs them, and nothing is built.
mkdir -p nothing-installed
printf '#!/bin/sh\nexit 1\n' >nothing-installed/dpkg-query
printf '#!/bin/sh\necho 1000\n' >nothing-installed/id
chmod +x nothing-installed/*
packages() {  # WHAT COMMAND...: its output and status, with nothing installed
  local what=$1
  shift
  PATH=$scratch/nothing-installed:$PATH KV_BUILD=$scratch/kv DEMO_WORKSPACE=$scratch/packages-workspace "$@" \
    </dev/null >out.txt 2>&1
  status=$?
  [ $status = 1 ] || fail "$what: ended with $status"
  [ "$(grep -c "missing Debian packages" out.txt)" = 1 ] || fail "$what: not one line on the packages: $(cat out.txt)"
  [ -e "$scratch/kv" ] && fail "$what: it went on to build"
}
packages "the host demo" "$src/tools/demo.sh"
expect_in out.txt "missing Debian packages: cmake make g++ libgtest-dev; as root: apt-get install cmake make g++ libgtest-dev" "the host demo"
grep -q "wine\|qemu\|debootstrap\|mingw" out.txt && fail "the host demo asks for packages that it does not use: $(cat out.txt)"
DISPLAY=:0 packages "the demo under Wine" "$src/tools/demo.sh" --wine
for package in g++-mingw-w64-i686 wine64 x11-utils; do expect_in out.txt " $package" "the demo under Wine"; done
grep -q "qemu\|debootstrap\|libbenchmark" out.txt && fail "the demo under Wine asks for packages that it does not use"
packages "the test command" "$src/tools/test.sh" host
for package in wine64 qemu-system-x86 debootstrap libbenchmark-dev; do expect_in out.txt " $package" "the test command"; done

# The test command takes stage names and refuses anything else, before it
# installs or builds anything.
"$src/tools/test.sh" host --fast >out.txt 2>&1
status=$?
[ $status = 2 ] || fail "tools/test.sh --fast: ended with $status"
expect_in out.txt "test.sh: '--fast' is no stage; the stages: host win32 vm wine host32 sanitize" "tools/test.sh --fast"
[ "$(wc -l <out.txt)" = 1 ] || fail "tools/test.sh --fast went on: $(cat out.txt)"

# DEMO_WAIT is a whole number of seconds above 0.
for wait in 10m abc -5 0 00 1.5 99999999; do
  DEMO_WAIT=$wait demo
  [ $status = 2 ] || fail "DEMO_WAIT='$wait': ended with $status"
  expect_in out.txt "DEMO_WAIT is the seconds to wait at most, a whole number above 0: not '$wait'" "DEMO_WAIT='$wait'"
done

# Started by sh, or through a link from elsewhere, it finds its repository.
sh "$src/tools/demo.sh" --help >out.txt 2>&1 || fail "sh tools/demo.sh --help ended with $?"
expect_in out.txt "## The demo kit" "sh tools/demo.sh --help"
ln -s "$src/tools/demo.sh" linked-demo
./linked-demo --help >out.txt 2>&1 || fail "a link to demo.sh: --help ended with $?"
expect_in out.txt "## The demo kit" "a link to demo.sh"

# A process that has ended, also one that is left for the system to reap.
alive() {
  local state
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# The wait: for what the launcher started, for DEMO_WAIT seconds at most,
# naming it; not for a process that merely sits in the workspace. When it
# stops waiting, the bound or a signal, it ends what the launcher started.
. "$src/tests/demo/scripted_build.sh"
scripted_build build
mkdir -p workspace
(cd workspace && exec sleep 600) &
parked=$!
start=$SECONDS
# In decimal, whatever its leading zeros.
DEMO_WAIT=01 demo forbegin
[ $status = 5 ] || fail "the bounded wait: ended with $status"
# Far below the parked process's time, and far above the bound, so that a
# busy machine's slower start does not count as a wait past the bound.
[ $((SECONDS - start)) -le 120 ] || fail "the bounded wait took $((SECONDS - start)) s"
started=$(cat workspace/started.pids 2>/dev/null)
[ -n "$started" ] || fail "the launcher did not run"
expect_in out.txt "waiting for what forbegin-make started: sleep (pid $started) (at most 1 s" "the wait"
expect_in out.txt "stopped waiting after 1 s: ended what forbegin-make started: sleep (pid $started)" "the bound"
grep -q "pid $parked" out.txt && fail "demo.sh waited for the parked process"
alive "$started" && fail "what the launcher started still runs after the bound"
alive "$parked" || fail "the parked process was ended too"

# A workspace whose name holds escape sequences is named with them shown,
# never sent to the terminal.
hostile=$scratch/$'ws\e]0;title\a\e[2J'
mkdir -p "$hostile"
DEMO_WAIT=1 timeout 30 env DEMO_NO_BUILD=1 DEMO_BUILD="$scratch/build" DEMO_WORKSPACE="$hostile" \
  "$src/tools/demo.sh" forbegin </dev/null >out.txt 2>&1
status=$?
[ $status = 5 ] || fail "a hostile workspace name: ended with $status: $(cat -v out.txt)"
expect_in out.txt "ws^[]0;title^G^[[2J" "a hostile workspace name"
grep -q $'[\e\a]' out.txt && fail "a hostile workspace name reached the terminal: $(cat -v out.txt)"

# Interrupted while it waits (Ctrl-C, kill, a hang-up), it ends what was
# started too, and its exit code says which signal came. (A job started
# with & here would ignore Ctrl-C: it is given the default back.)
for signal in INT:130 TERM:143 HUP:129 QUIT:131; do
  rm -f workspace/started.pids
  env --default-signal=INT,QUIT DEMO_WAIT=08 DEMO_NO_BUILD=1 DEMO_BUILD="$scratch/build" \
    DEMO_WORKSPACE="$scratch/workspace" "$src/tools/demo.sh" forbegin </dev/null >out.txt 2>&1 &
  runner=$!
  within grep -q "waiting for what" out.txt || fail "${signal%:*}: the demo did not wait"
  started=$(cat workspace/started.pids 2>/dev/null)
  kill -"${signal%:*}" $runner
  wait $runner
  status=$?
  [ $status = "${signal#*:}" ] || fail "${signal%:*}: ended with $status"
  expect_in out.txt "== interrupted: ended what forbegin-make started: sleep (pid $started)" "${signal%:*}"
  expect_in out.txt "(at most 8 s;" "${signal%:*}"
  alive "$started" && fail "${signal%:*}: what the launcher started still runs"
done

# An output pipe that closes ends the demo as the other signals do: what
# the launcher started is ended, and the line says so on standard error.
# Here the pipe closes while the launcher runs, before the demo says what
# it waits for.
mkdir -p pipebuild && cp -a build/. pipebuild/
printf '#!/bin/sh\nsleep 60 &\necho $! >>started.pids\nsleep 1\n' >pipebuild/launchers/forbegin-make
rm -f workspace/started.pids
env DEMO_NO_BUILD=1 DEMO_BUILD="$scratch/pipebuild" DEMO_WORKSPACE="$scratch/workspace" \
  "$src/tools/demo.sh" forbegin </dev/null 2>err.txt | within test -s workspace/started.pids
status=${PIPESTATUS[0]}
started=$(cat workspace/started.pids 2>/dev/null)
[ $status = 141 ] || fail "a closed pipe: ended with $status: $(cat err.txt)"
expect_in err.txt "== interrupted: ended what forbegin-make started: sleep (pid $started)" "a closed pipe"
[ "$(grep -vc "^$\|^== interrupted" err.txt)" = 0 ] || fail "a closed pipe: more than the line on standard error: $(cat err.txt)"
alive "$started" && fail "a closed pipe: what the launcher started still runs"

# A launcher that waits at a box: a kill of the demo's pid, which the lock
# names, ends it at once, and a signal that ends the launcher there is no
# answer: the demo ends as that signal would end it.
mkdir -p boxbuild && cp -a build/. boxbuild/
printf '#!/bin/sh\necho $$ >>box.pids\nsleep 60\n' >boxbuild/launchers/forbegin-make
for signal in TERM:demo QUIT:launcher TERM:launcher; do
  what="${signal%:*} to the ${signal#*:} at a box"
  rm -f workspace/box.pids
  env DEMO_NO_BUILD=1 DEMO_BUILD="$scratch/boxbuild" DEMO_WORKSPACE="$scratch/workspace" \
    "$src/tools/demo.sh" forbegin </dev/null >out.txt 2>&1 &
  runner=$!
  within test -s workspace/box.pids || fail "$what: the launcher did not start"
  box=$(cat workspace/box.pids)
  grep -q "^$runner " workspace/.kvtools-lock || fail "$what: the lock names $(cat workspace/.kvtools-lock), not $runner"
  if [ "${signal#*:}" = demo ]; then kill -"${signal%:*}" $runner; else kill -"${signal%:*}" "$box"; fi
  within bash -c "! kill -0 $runner 2>/dev/null" || fail "$what: the demo goes on"
  wait $runner
  status=$?
  [ $status = $((128 + $(kill -l "${signal%:*}"))) ] || fail "$what: ended with $status: $(cat out.txt)"
  expect_in out.txt "== interrupted" "$what"
  grep -q "the answer was\|no ForBegin.exe" out.txt && fail "$what: taken as an answer: $(cat out.txt)"
  alive "$box" && fail "$what: the launcher still runs"
done

# A kill during the build ends the build, and the line that says so reaches
# standard error, not the build's log. cmake here is a script that waits.
mkdir -p slowcmake
printf '#!/bin/sh\necho $$ >>"%s/cmake.pids"\nexec sleep 60\n' "$scratch" >slowcmake/cmake
chmod +x slowcmake/cmake
rm -f cmake.pids
PATH=$scratch/slowcmake:$PATH KV_BUILD=$scratch/kv DEMO_WORKSPACE=$scratch/workspace "$src/tools/demo.sh" \
  </dev/null >out.txt 2>err.txt &
runner=$!
within test -s cmake.pids || fail "the build did not start: $(cat out.txt err.txt)"
kill -TERM $runner
within bash -c "! kill -0 $runner 2>/dev/null" || fail "a kill during the build: the demo goes on"
wait $runner
status=$?
[ $status = 143 ] || fail "a kill during the build: ended with $status"
expect_in err.txt "== interrupted" "a kill during the build"
alive "$(cat cmake.pids)" && fail "a kill during the build: the build still runs"
kill "$parked" 2>/dev/null
wait "$parked" 2>/dev/null

# Under --wine the demo waits for the Wine server of its prefix, and ends
# the prefix's programs when it stops waiting. Here Wine is a script: its
# launcher starts nothing, and its server waits until it is told to end.
mkdir -p fakewine winebuild/launchers winebuild/demo winebuild/lib wineworkspace
# Its launcher notes whether it writes to pipes: Wine's console draws on a
# terminal with cursor codes around each character.
printf '#!/bin/sh\ncase $1 in\n--version) ;;\nwineboot) mkdir -p "$WINEPREFIX/drive_c/windows" && : >"$WINEPREFIX/drive_c/windows/notepad.exe" ;;\n*) [ -p /dev/stdout ] && [ -p /dev/stderr ] && echo pipes >"%s/wine-output" ;;\nesac\n' \
  "$scratch" >fakewine/wine
printf '#!/bin/sh\ncase $1 in\n-w) echo $$ >"%s/server.pid"; exec sleep 60 ;;\n-k) echo ended >>"%s/server.log"; kill $(cat "%s/server.pid") ;;\nesac\n' \
  "$scratch" "$scratch" "$scratch" >fakewine/wineserver
printf '#!/bin/sh\nexit 0\n' >fakewine/xdpyinfo
chmod +x fakewine/*
for f in launchers/forbegin-make.exe launchers/bat-make.exe demo/tolvanik.exe demo/sarpenol.com demo/kvrun.exe \
         demo/kvwin.exe lib/lib.dll; do
  : >"winebuild/$f"
done
wine_demo() {
  env --default-signal=INT PATH="$scratch/fakewine:$PATH" DISPLAY=:0 DEMO_WINE32="$scratch/fakewine/wine" \
    DEMO_NO_BUILD=1 DEMO_BUILD="$scratch/winebuild" DEMO_WORKSPACE="$scratch/wineworkspace" \
    "$src/tools/demo.sh" --wine </dev/null >out.txt 2>&1 &
  runner=$!
  within grep -q "waiting for the Wine programs" out.txt || fail "--wine did not wait: $(cat out.txt)"
}
wine_demo
kill -INT $runner
wait $runner
status=$?
[ $status = 130 ] || fail "--wine interrupted: ended with $status"
expect_in out.txt "== interrupted: ended the Wine programs of" "--wine interrupted"
[ "$(cat server.log 2>/dev/null)" = ended ] || fail "--wine interrupted: the Wine server was not told to end"
rm -f server.log
[ "$(cat wine-output 2>/dev/null)" = pipes ] || fail "--wine: Wine's programs do not write to pipes"
DEMO_WAIT=1 wine_demo
wait $runner
status=$?
[ $status = 5 ] || fail "--wine's bound: ended with $status"
expect_in out.txt "== stopped waiting after 1 s: ended the Wine programs of" "--wine's bound"
[ "$(cat server.log 2>/dev/null)" = ended ] || fail "--wine's bound: the Wine server was not told to end"

finish "demo command: all checks passed"

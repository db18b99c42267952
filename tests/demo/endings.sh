#!/usr/bin/env bash
# How tools/demo.sh ends, with the host build's programs: for each way that
# a cycle can go, the closing line says what happened and the exit code
# follows it. Then a hostile source, and a workspace that cannot be written.
# The answers come from a script, one line a box; without a terminal, the
# demo's own box sees the end of input and ends at once.
# Usage: endings.sh SOURCE_DIR BUILD_DIR SCRATCH
set -uo pipefail
src=$1 build=$(cd "$2" && pwd) scratch=$3
. "$(dirname "$0")/../support/checks.sh"
rm -rf "$scratch" && mkdir -p "$scratch" && cd "$scratch" || exit 1
ws=$scratch/workspace
# How the demo names a folder in the repository.
shown() { echo "${1#"$src"/}"; }

# A build folder whose compiler takes a second before it starts: an OK given
# at once comes before it has finished.
slow=$scratch/slow-build
mkdir -p "$slow/launchers" "$slow/demo" "$slow/lib"
for f in launchers/forbegin-make launchers/bat-make demo/sarpenol.com demo/kvrun demo/kvwin lib/lib.so; do
  ln -s "$build/$f" "$slow/$f"
done
printf '#!/bin/sh\nsleep 1\nexec "%s" "$@"\n' "$build/demo/tolvanik.exe" >"$slow/demo/tolvanik.exe"
chmod +x "$slow/demo/tolvanik.exe"

# Runs the forbegin demo with the answers given, the build folder "$from"
# (default the real one); sets status, the log in log.txt.
from=
cycle() {
  printf "$1" | env -u DISPLAY -u WAYLAND_DISPLAY DEMO_NO_BUILD=1 DEMO_BUILD="${from:-$build}" \
    DEMO_WORKSPACE="$ws" DEMO_WAIT=60 setsid -w "$src/tools/demo.sh" forbegin >log.txt 2>&1
  status=$?
}
# A workspace as the last run left it: with a program made from the sample
# source (made once, then copied), or without one.
rm -rf "$ws"
cycle 'y\n'
within test -e "$ws/ForBegin.exe" || stop "no ForBegin.exe was made"
touch -d '-1 hour' "$ws/ForBegin.kvt" "$ws/ForBegin.exe"
mv "$ws" "$scratch/made"
with_program() {
  rm -rf "$ws"
  cp -a "$scratch/made" "$ws"
}
without_program() {
  rm -rf "$ws"
}

ending() {  # WHAT STATUS TEXT...
  local what=$1 expected=$2 text
  shift 2
  [ "$status" = "$expected" ] || fail "$what: ended with $status, not $expected"
  for text in "$@"; do expect_in log.txt "$text" "$what"; done
}

without_program; cycle 'n\n'
ending "No, no program yet" 3 "== there is no ForBegin.exe yet, so nothing ran: run the demo again and answer Yes"
grep -q "compiler\|refuse" log.txt && fail "No, no program yet: the closing text speaks of a compiler that never ran"
without_program; cycle 'c\n'
ending "Cancel, no program yet" 3 "== there is no ForBegin.exe yet, so nothing ran"

with_program; cycle 'c\n'
ending "Cancel" 0 "== nothing was compiled or run: the answer was Cancel"
with_program; cycle 'n\n'
ending "No" 0 "== the demo ran: ForBegin.exe, as made before this run"
grep -q "Your edits" log.txt && fail "No: the program was taken for older than the source"
with_program; touch "$ws/ForBegin.kvt"; cycle 'n\n'
ending "No, after an edit" 0 "== the demo ran: ForBegin.exe, as made before this run" \
  "Your edits of ForBegin.kvt are newer: answer Yes next time to compile them."

from=$slow
without_program; cycle 'y\no\n'
ending "OK before the compiler finished, no program yet" 4 \
  "== OK came before tolvanik.exe had finished, so there was no ForBegin.exe to run yet;" \
  "the new one is there now: run the demo again and answer No to run it."
[ -e "$ws/ForBegin.exe" ] || fail "the slow compiler made no ForBegin.exe"
with_program; cycle 'y\no\n'
ending "OK before the compiler finished, an older program" 4 \
  "== OK came before tolvanik.exe had finished, so the ForBegin.exe that ran was the one made before;"
from=

# A source whose fault holds escape sequences (a window title, a cleared
# screen): the compiler's message quotes it escaped, the program made
# before is gone, and the demo says that the compile failed.
with_program
printf 'text fine\n\e]0;pwned\a\e[2J\n' >"$ws/ForBegin.kvt"
{
  echo y
  within grep -qs "^tolvanik: " log.txt
  echo o
} | env -u DISPLAY -u WAYLAND_DISPLAY DEMO_NO_BUILD=1 DEMO_BUILD="$build" DEMO_WORKSPACE="$ws" \
    setsid -w "$src/tools/demo.sh" forbegin >log.txt 2>&1
status=$?
ending "a hostile source" 3 "tolvanik: ForBegin.kvt:2: unknown statement '^[]0;pwned^G^[[2J'" \
  "== the compile failed and made no ForBegin.exe: tolvanik.exe says why above."
grep -q $'[\e\a]' log.txt && fail "a hostile source: control bytes reached the terminal: $(cat -v log.txt)"
[ -e "$ws/ForBegin.exe" ] && fail "a hostile source: the program made before is still there"

# A workspace that this user cannot write: checked before the cycle, with
# the system's reason; nothing runs, so neither does the program made
# before. Root writes anywhere, so as root these checks run as nobody, who
# may not reach this checkout (a clone in root's home, whose folder only
# root may enter): they run on a copy of the demo's script and programs in a
# folder of their own that nobody can reach.
as_user() {
  if [ "$(id -u)" = 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"; else "$@"; fi
}
copy=$(mktemp -d) && copy=$(readlink -f "$copy") || stop "no folder for a copy of the demo"
trap 'chmod -R u+w "$copy" 2>/dev/null; rm -rf "$copy"' EXIT
mkdir -p "$copy/tools/test" "$copy/demo" "$copy/build/launchers" "$copy/build/demo" "$copy/build/lib"
cp "$src/tools/demo.sh" "$src/tools/common.sh" "$copy/tools/" && cp "$src/tools/test/deps.sh" "$copy/tools/test/" &&
  cp "$src/demo/notepad.sh" "$src/demo/ForBegin.kvt" "$src/demo/bat.kvt" "$src/demo/import.clb" "$copy/demo/" &&
  for f in launchers/forbegin-make launchers/bat-make demo/tolvanik.exe demo/sarpenol.com demo/kvrun demo/kvwin \
           lib/lib.so; do cp "$build/$f" "$copy/build/$f" || exit 1; done || stop "the demo could not be copied to $copy"
chmod -R a+rX "$copy"
# How the copy of the demo names a folder in it.
shown_in_copy() { echo "${1#"$copy"/}"; }
if ! as_user test -r "$copy/tools/demo.sh"; then
  echo "SKIP: the checks of an unwritable workspace and build folder: $(as_user id -un 2>/dev/null || echo nobody)" \
       "cannot reach $copy (TMPDIR names a folder that only its owner may enter)"
else
  cws=$copy/workspace
  cp -a "$scratch/made" "$cws"
  chmod a+rx "$cws" && chmod a-w "$cws" "$cws"/*
  printf 'y\no\n' | as_user env -u DISPLAY DEMO_NO_BUILD=1 DEMO_BUILD="$copy/build" DEMO_WORKSPACE="$cws" \
    "$copy/tools/demo.sh" >log.txt 2>&1
  status=$?
  ending "an unwritable workspace" 1 \
    "demo.sh: cannot write in the workspace $(shown_in_copy "$cws"): Permission denied; DEMO_WORKSPACE names another"
  grep -q "COMPILE\|ran" log.txt && fail "an unwritable workspace: the cycle started"
  # The compiler on its own says why it cannot write, and that the older
  # program that it cannot remove is not this source's.
  (cd "$cws" && as_user ./tolvanik.exe ForBegin.kvt ForBegin.exe) >log.txt 2>&1
  status=$?
  ending "a compile into an unwritable folder" 1 "tolvanik: cannot write ForBegin.exe: Permission denied" \
    "tolvanik: the older ForBegin.exe could not be removed (Permission denied): it was not made from this source"

  # A build folder that this user cannot make: named, with the reason, before
  # anything is built.
  mkdir -p "$copy/builds" "$copy/open" && chmod a+rx "$copy/builds" && chmod a-w "$copy/builds"
  chmod a+rwx "$copy/open"
  as_user env -u DISPLAY KV_BUILD="$copy/builds" DEMO_WORKSPACE="$copy/open/workspace" \
    "$copy/tools/demo.sh" </dev/null >log.txt 2>&1
  status=$?
  ending "an unwritable build folder" 1 \
    "demo.sh: cannot make the build folder $(shown_in_copy "$copy/builds/host"): Permission denied; KV_BUILD names"
  grep -qi "cmake" log.txt && fail "an unwritable build folder: cmake was run: $(cat log.txt)"
fi

# A workspace that is a file, or lies below one.
rm -rf "$ws" && : >"$ws"
cycle 'c\n'
ending "a workspace that is a file" 1 "demo.sh: the workspace $(shown "$ws") is a file, not a folder"
ws=$scratch/workspace/below
cycle 'c\n'
ending "a workspace below a file" 1 "demo.sh: cannot make the workspace $(shown "$ws"): Not a directory"

finish "demo endings: all checks passed"

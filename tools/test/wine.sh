#!/usr/bin/env bash
# The win64 build's tests under wine64: configures and builds the win64 preset
# (into $KV_BUILD/win64, KV_BUILD defaulting to build), makes a fresh Wine prefix inside
# that folder, starts Xvfb on a free display for the run and runs the tests
# on it. Xvfb and every Wine process of the prefix are ended afterwards,
# whatever the outcome.
#
# usage: [JOBS=n] [KV_BUILD=folder] tools/test/wine.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/common.sh

folder=$(realpath -m "$(build_dir win64)")
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
need "$wine64" "$wineserver" Xvfb xdotool

build win64

export WINEPREFIX=$folder/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
ctest_pid=
cleanup() {
  set +e
  # Tests of a run that was cut short go with it: ctest leads its own group.
  [ -n "$ctest_pid" ] && kill -- -"$ctest_pid" 2>/dev/null
  "$wineserver" -k 2>/dev/null
  stop_xvfb
  rm -f "$folder/xvfb-display"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

start_xvfb "$folder"

rm -rf "$WINEPREFIX"
"$wine64" wineboot -i >/dev/null 2>&1
"$wineserver" -w

# In the background, so that a signal to this script is taken at once.
setsid ctest --test-dir "$folder" --output-on-failure &
ctest_pid=$!
wait "$ctest_pid"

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

build=$(realpath -m "${KV_BUILD:-build}/win64")
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine64" "$wineserver" Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "missing $tool (tools/test/deps.sh installs it)" >&2; exit 1; }
done

cmake --preset win64 -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}"

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
xvfb_pid= ctest_pid=
cleanup() {
    set +e
    # Tests of a run that was cut short go with it: ctest leads its own group.
    [ -n "$ctest_pid" ] && kill -- -"$ctest_pid" 2>/dev/null
    "$wineserver" -k 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -f "$build/xvfb-display"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Xvfb picks a free display itself and names it once it is ready for clients.
rm -f "$build/xvfb-display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$build/xvfb-display" 2>"$build/xvfb.log" &
xvfb_pid=$!
for ((i = 0; i < 100; i++)); do
    [ -s "$build/xvfb-display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$build/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$build/xvfb-display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$build/xvfb-display")

rm -rf "$WINEPREFIX"
"$wine64" wineboot -i >/dev/null 2>&1
"$wineserver" -w

# In the background, so that a signal to this script is taken at once.
setsid ctest --test-dir "$build" --output-on-failure &
ctest_pid=$!
wait "$ctest_pid"

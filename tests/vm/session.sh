# What each script that the test machine runs as its guest.sh (checks.sh,
# screenshots.sh) starts and ends with, sourced from the shared folder:
# 32-bit Wine's environment, a copy of the files to run in `work`, the
# display, and the verdicts, one line each in `results` ("PASS name" or
# "FAIL name"), of which the last is "done".
set -uo pipefail
shared=$PWD
export WINE=/usr/lib/wine/wine WINESERVER=/usr/lib/wine/wineserver32
export WINEPREFIX=/root/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
# Each wait for a box or a program's end: up to a minute and a half, as this
# machine's CPU is emulated.
export WAIT_SECONDS=90
work=/tmp/run
failed=0
. tools/common.sh

# session_start [XVFB OPTION...]: the files copied to `work` (the shipped
# files and the test programs, listed in files/, the kit's programs and
# tests/, laid out as in the source tree) and Xvfb started with the options.
session_start() {
  mkdir -p logs "$work"
  : >results
  cp files/* "$work/"
  cp -r tests kit "$work/"
  start_xvfb /tmp "$@" || { echo "FAIL Xvfb did not start" >>results; echo done >>results; exit 1; }
}

verdict() {
  echo "$1 $2" >>results
  [ "$1" = PASS ] || failed=$((failed + 1))
}

# session_end: every Wine process and the display ended, "done" written, and
# the exit code the number of failed checks.
session_end() {
  timeout 20 "$WINESERVER" -k
  stop_xvfb
  echo done >>results
  exit "$failed"
}

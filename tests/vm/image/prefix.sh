#!/bin/bash
# Run once in the test machine by its first boot: makes the Wine prefix that
# every later run starts from, then marks it made. Takes a minute or two.
set -euo pipefail
export WINEPREFIX=/root/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
Xvfb :9 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:9
rm -rf "$WINEPREFIX"
timeout 400 /usr/lib/wine/wine wineboot -i
# Wine's own fonts (fonts-wine: Tahoma for the dialogs, Marlett for the
# buttons of a title bar), which this Wine looks for only in the prefix's
# Fonts folder. Without them a box is drawn in DejaVu, and a close button as
# the letter r.
cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# A program that crashes ends with a backtrace in its output instead of
# waiting for someone to close the debugger's window.
timeout 120 /usr/lib/wine/wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
timeout 120 /usr/lib/wine/wineserver32 -w
sync
echo made >prefix.made

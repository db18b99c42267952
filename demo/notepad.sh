#!/bin/sh
# Editor stand-in for the demo workspace: opens the file in the desktop's
# editor where there is a display, else says where the file is. The editor
# leaves the workspace folder and drops the demo's mark from its environment,
# so that the demo does not wait for it to close.
case $1 in /*) file=$1 ;; *) file=$PWD/$1 ;; esac
if [ -n "$DISPLAY$WAYLAND_DISPLAY" ] && command -v xdg-open >/dev/null 2>&1; then
    cd / && exec env -u KVTOOLS_DEMO_RUN setsid xdg-open "$file" </dev/null >/dev/null 2>&1
fi
# A path with control bytes in it is shown with them in caret form ("^["),
# so that it cannot act on the terminal.
case $file in *[[:cntrl:]]*) file=$(printf '%s' "$file" | LC_ALL=C cat -v) ;; esac
echo "notepad.exe (stand-in): no display to open an editor on; the source is $file" >&2

#!/bin/bash
# Runs in the test machine in place of checks.sh, for tools/screenshots.sh:
# shows each picture of doc/images on the virtual screen, which Xvfb keeps as
# an XWD file (-fbdir), and copies that file with the window's geometry into
# shots/. Before that it measures where a message box of 32-bit Wine stops
# showing its text (shots/measure.txt). Verdicts go to `results` as in
# checks.sh; the last line is "done".
. tests/vm/session.sh
mkdir -p shots /tmp/screen
session_start -fbdir /tmp/screen
. "$work/tests/wine/boxes.sh"

# No window manager runs here, so Wine draws each window's frame and title
# bar itself (the X11 driver's Decorated set to N), and a picture shows the
# whole window as Windows would. This run's prefix is thrown away after it.
timeout -k 5 120 "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1 ||
  verdict FAIL decorated
timeout 60 "$WINESERVER" -w

# click_inside <window>: a click at the middle of the window's left edge, just
# inside its frame, where no button lies: Wine gives a window the keys only
# on a real click.
click_inside() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + 8)) $((Y + HEIGHT / 2)) click 1
}

# shot <name> <window>: the screen once the window, active as a program's one
# window is on Windows, has painted, and where the window lies on it.
shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  timeout 60 "$WINE" "$work/activate.exe" "$(xdotool getwindowname "$2")" || stop "$1: the window could not be activated"
  # The pointer, which the screen shows, goes to the far corner.
  xdotool mousemove 1023 767
  sleep 3
  eval "$(xdotool getwindowgeometry --shell "$2")"
  cp /tmp/screen/Xvfb_screen0 "$shared/shots/$1.xwd"
  echo "$X $Y $WIDTH $HEIGHT" >"$shared/shots/$1.geometry"
}

# Each picture in a subshell of its own, so that a failed wait (`stop`) ends
# that picture alone.
picture() {
  local name=$1
  shift
  if (cd "$work" && "$@") >"$shared/logs/$name.log" 2>&1; then
    verdict PASS "$name"
  else
    verdict FAIL "$name"
    timeout 20 "$WINESERVER" -k
  fi
  timeout 60 "$WINESERVER" -w
}

measure() {
  timeout -k 5 300 "$WINE" output_box.exe measure >"$shared/shots/measure.txt"
}

launcher_question() {
  mkdir -p scratch && cp forbegin-make.exe scratch/ && cp standin.exe scratch/notepad.exe
  cd scratch
  local box
  start_program forbegin-make.exe
  box=$(wait_for_box "ForBegin.kvt - COMPILE ?" "$pid")
  shot launcher-question "$box"
  answer_box "$box" Escape
  wait_for_exit "$pid"
}

window_modes() {
  cp "$work/kit/prefix/bin/lib.dll" "$work/kit/gnu/"
  cd "$work/kit/gnu"
  local window i
  start_program window.exe
  window=$(wait_for_box "kvtools lib example - CellMode" "$pid")
  shot window-cellmode "$window"
  for ((i = 0; i < 10; i++)); do
    click_inside "$window"
    xdotool key space
    sleep 1
    titled "$window" "kvtools lib example - ByteMode" && break
  done
  titled "$window" "kvtools lib example - ByteMode" || stop "the example did not switch to ByteMode"
  shot window-bytemode "$window"
  answer_box "$window" Escape
  wait_for_exit "$pid"
}

show_output() {
  cd "$work/kit/gnu"
  local box
  start_program output.exe
  box=$(wait_for_box "kvtools output example" "$pid")
  shot show-output "$box"
  answer_box "$box" Return
  wait_for_exit "$pid"
}

picture measure measure
picture launcher-question launcher_question
picture window-modes window_modes
picture show-output show_output

session_end

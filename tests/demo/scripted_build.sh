# Sourced by the demo command's tests: a build folder to run tools/demo.sh
# from with DEMO_NO_BUILD, with nothing built.

# scripted_build FOLDER: the programs are empty files, but for forbegin-make,
# a script that starts one long program and adds its pid to started.pids in
# the folder where it runs.
scripted_build() {
  local f
  mkdir -p "$1/launchers" "$1/demo" "$1/lib"
  for f in launchers/bat-make demo/tolvanik.exe demo/sarpenol.com demo/kvrun demo/kvwin lib/lib.so; do
    : >"$1/$f"
  done
  printf '#!/bin/sh\nsleep 60 &\necho $! >>started.pids\n' >"$1/launchers/forbegin-make"
  chmod +x "$1/launchers/forbegin-make"
}

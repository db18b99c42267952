# What the commands and test scripts share, sourced by each: a preset's build
# folder, configuring, building and testing it, one run at a time in a
# folder, the check for a tool, and a virtual X display.
#
# Every build folder lies in KV_BUILD (default build), one a preset; JOBS
# (default every core) bounds the builds and the tests.
KV_BUILD=${KV_BUILD:-build}
JOBS=${JOBS:-$(nproc)}

# build_dir PRESET: the preset's build folder.
build_dir() {
  echo "$KV_BUILD/$1"
}

# need TOOL...: each is a program here, else the script ends and says so.
need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (tools/test/deps.sh installs it)" >&2; exit 1; }
  done
}

# One run at a time in a folder: a build folder, which every command that
# builds into it takes (the demo, the test command, the benchmark), and the
# demo's workspace. A lock is the flock of FOLDER/.kvtools-lock, whose text
# names the run that holds it; the system lets it go when that run ends,
# however it ends. LOCK_WHAT, where set, says more of the run.
declare -A folder_locks=()

# lock_folder FOLDER wait|stop: takes the lock of FOLDER (made where
# missing) until unlock_folder FOLDER or the end of this shell; at once
# where this shell holds it already. Where another run holds it, says which,
# then waits for it to end, or with stop returns 1.
lock_folder() {
  local folder=$1 how=$2 fd holder
  [ -z "${folder_locks[$folder]:-}" ] || return 0
  mkdir -p -- "$folder" && exec {fd}<>"$folder/.kvtools-lock" || return 1
  if ! flock -n "$fd"; then
    holder=$(cat "$folder/.kvtools-lock" 2>/dev/null)
    if [ "$how" = stop ]; then
      echo "${0##*/}: $folder is in use by another run: pid ${holder:-unknown}" >&2
      exec {fd}>&-
      return 1
    fi
    echo "== $folder is in use by another run: pid ${holder:-unknown}; waiting for it to end"
    flock "$fd"
  fi
  echo "$$ (${0##*/}${LOCK_WHAT:+ $LOCK_WHAT})" >"$folder/.kvtools-lock"
  folder_locks[$folder]=$fd
}

unlock_folder() {
  local fd=${folder_locks[$1]:-}
  [ -z "$fd" ] || exec {fd}>&-
  unset "folder_locks[$1]"
}

# unlocked COMMAND...: runs the command without this shell's locks, for a
# program that may outlive the run.
unlocked() {
  (
    for fd in "${folder_locks[@]}"; do exec {fd}>&-; done
    exec "$@"
  )
}

# build PRESET [--fresh] [ARGUMENT...]: takes the lock of the preset's
# folder, configures it (from scratch with --fresh, so that a changed
# toolchain file takes effect) and builds it, handing the arguments to
# `cmake --build` (--target, say).
build() {
  local preset=$1 fresh=()
  shift
  [ "${1:-}" = --fresh ] && fresh=(--fresh) && shift
  lock_folder "$(build_dir "$preset")" wait &&
    cmake "${fresh[@]}" --preset "$preset" -B "$(build_dir "$preset")" >/dev/null &&
    cmake --build "$(build_dir "$preset")" -j "$JOBS" "$@"
}

# run_tests PRESET [ARGUMENT...]: the preset's tests, the arguments handed to ctest.
run_tests() {
  local preset=$1
  shift
  ctest --test-dir "$(build_dir "$preset")" --output-on-failure -j "$JOBS" "$@"
}

# preset PRESET [--fresh]: configures, builds and tests the preset, holding
# its folder's lock until the tests have run.
preset() {
  local status=0
  build "$@" && run_tests "$1" || status=$?
  unlock_folder "$(build_dir "$1")"
  return $status
}

# start_xvfb FOLDER [OPTION...]: a virtual X display on a number that Xvfb
# finds free, exported as DISPLAY, with Xvfb's further options; its log goes
# to FOLDER/xvfb.log. stop_xvfb ends it.
start_xvfb() {
  local folder=$1 deadline=$((SECONDS + 30))
  shift
  rm -f "$folder/xvfb-display"
  # Xvfb names the display once it is ready for clients.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp "$@" 3>"$folder/xvfb-display" 2>"$folder/xvfb.log" &
  XVFB_PID=$!
  until [ -s "$folder/xvfb-display" ]; do
    if ! kill -0 "$XVFB_PID" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      echo "Xvfb did not start:" >&2
      cat "$folder/xvfb.log" >&2
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=:$(cat "$folder/xvfb-display")
}

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}

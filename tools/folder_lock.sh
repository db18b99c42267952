# One run at a time in a folder: sourced by the commands that build into a
# preset's build folder (the demo, the test command, the benchmark) and by
# the demo for its workspace. A lock is the flock of FOLDER/.kvtools-lock,
# which also names the run that holds it; the system lets it go when that
# run ends, however it ends.

declare -A folder_locks=()

# lock_folder FOLDER wait|stop: takes FOLDER's lock for as long as this
# shell runs, or until unlock_folder FOLDER. Where another run holds it,
# says which, then waits for it, or with stop returns 1 at once. The folder
# must exist.
lock_folder() {
  local folder=$1 how=$2 fd holder
  exec {fd}<>"$folder/.kvtools-lock" || return 1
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

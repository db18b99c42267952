# What the commands and test scripts share, sourced by each: a preset's build
# folder, configuring, building and testing it, one run at a time in a
# folder, the check for a tool and for a count, whether this kernel runs
# 32-bit x86 programs, and a virtual X display.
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

# positive WHAT VALUE: VALUE is a whole number above 0, else the script ends
# and says what it was given for WHAT.
positive() {
  [[ $2 =~ ^[1-9][0-9]*$ ]] || { echo "${0##*/}: $1 must be a whole number above 0, not '$2'" >&2; exit 2; }
}

# native32: whether this kernel runs 32-bit x86 programs itself, "yes" or
# "no", in KV_NATIVE32, with the reason in NATIVE32_REASON. Checked once and
# exported, so that the scripts a command starts take its answer;
# KV_NATIVE32=no set beforehand forces "no": the way through emulators,
# qemu-i386 and the virtual machine.
native32() {
  case ${KV_NATIVE32:-} in
    yes) NATIVE32_REASON=${NATIVE32_REASON:-as KV_NATIVE32 says} ;;
    no) NATIVE32_REASON=${NATIVE32_REASON:-forced by KV_NATIVE32=no} ;;
    '') native32_check ;;
    *) echo "KV_NATIVE32 is '$KV_NATIVE32': set it to no, to force the emulators, or leave it unset" >&2; exit 2 ;;
  esac
  export KV_NATIVE32 NATIVE32_REASON
}

# A static i386 program of 91 bytes that exits with 0: an ELF header, one
# loadable segment, and xor ebx,ebx; xor eax,eax; inc eax; int 0x80.
native32_program='\x7fELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x03\0\x01\0\0\0\x54\x80\x04\x08\x34\0\0\0'
native32_program+='\0\0\0\0\0\0\0\0\x34\0\x20\0\x01\0\0\0\0\0\0\0'
native32_program+='\x01\0\0\0\0\0\0\0\0\x80\x04\x08\0\x80\x04\x08\x5b\0\0\0\x5b\0\0\0\x05\0\0\0\0\x10\0\0'
native32_program+='\x31\xdb\x31\xc0\x40\xcd\x80'

native32_check() {
  local folder output entry
  KV_NATIVE32=no
  # A handler of binfmt_misc (qemu-user's) would run the program through an
  # emulator: every 32-bit program would, however fast the CPU could run it.
  if [ "$(cat /proc/sys/fs/binfmt_misc/status 2>/dev/null)" = enabled ]; then
    for entry in /proc/sys/fs/binfmt_misc/*; do
      [ "$(head -n 1 "$entry" 2>/dev/null)" = enabled ] &&
        grep -Eq '^magic 7f454c4601[0-9a-f]{26}0300' "$entry" || continue
      NATIVE32_REASON="binfmt_misc hands them to $(sed -n 's/^interpreter //p' "$entry")"
      return
    done
  fi
  # A temporary folder, not the build folder: a command that stops for want
  # of packages has made nothing there.
  folder=$(mktemp -d 2>&1) || { NATIVE32_REASON="no folder for the check: $folder"; return; }
  printf "$native32_program" >"$folder/exit0" && chmod +x "$folder/exit0"
  if output=$("$folder/exit0" 2>&1); then
    KV_NATIVE32=yes NATIVE32_REASON="a static i386 program ran"
  else
    NATIVE32_REASON="a static i386 program did not run: ${output##*: }"
  fi
  rm -rf "$folder"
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

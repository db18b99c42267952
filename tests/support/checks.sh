# What the test scripts share, sourced by each: a failed check is printed and
# counted, and the script ends with `finish`; `stop` ends it at once.

failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# On standard error, so that it shows even from inside $(...).
stop() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_in FILE TEXT WHAT: the file holds the text, else it is shown.
expect_in() {
  grep -qF -- "$2" "$1" || { fail "$3: no '$2' in:"; sed 's/^/    /' "$1"; }
}

# copied_into FOLDER FILE...: each file has a copy of the same bytes in the
# folder, else the script stops.
copied_into() {
  local folder=$1 file
  shift
  for file in "$@"; do
    cmp -s "$file" "$folder/$(basename "$file")" || stop "$file was not copied into $folder"
  done
}

# poll TENTHS COMMAND...: runs the command a tenth of a second apart until it
# succeeds, at most TENTHS times.
poll() {
  local i tenths=$1
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# within COMMAND...: polls the command for at most ten seconds.
within() {
  poll 100 "$@"
}

# finish [MESSAGE]: exit status 1 after any failure; else the message, if
# any, and status 0.
finish() {
  [ "$failures" = 0 ] || exit 1
  [ $# = 0 ] || echo "$*"
  exit 0
}

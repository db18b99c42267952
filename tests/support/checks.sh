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

# within COMMAND...: polls the command for at most ten seconds.
within() {
  local i
  for ((i = 0; i < 100; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# finish [MESSAGE]: exit status 1 after any failure; else the message, if
# any, and status 0.
finish() {
  [ "$failures" = 0 ] || exit 1
  [ $# = 0 ] || echo "$*"
  exit 0
}

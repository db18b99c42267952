#!/bin/bash
# Runs in the test machine, from the shared folder, as its guest.sh: the
# shipped 32-bit files and the test programs (listed in files/), and the
# programs built against the installed 32-bit kit (kit/), under 32-bit Wine
# on Xvfb, with the same scripts that drive the win64 build under wine64
# (tests/ and tools/common.sh, laid out as in the source tree). Each check's
# verdict goes to `results` as it is known (tests/vm/session.sh), its output
# to logs/<name>.log. Exit code: the number of failed checks.
. tests/vm/session.sh
session_start
echo "machine: $(uname -sr) $(uname -m), $("$WINE" --version), 32-bit loader $WINE" >>results

# Runs one check for at most `limit` seconds; whatever it left running in the
# prefix is ended before the next one.
check() {
  local name=$1 limit=$2 start=$SECONDS
  shift 2
  if (cd "$work" && timeout -k 5 "$limit" "$@") >"logs/$name.log" 2>&1; then
    verdict PASS "$name ($((SECONDS - start)) s)"
  else
    verdict FAIL "$name ($((SECONDS - start)) s, exit code $?)"
    timeout 20 "$WINESERVER" -k
  fi
  timeout 60 "$WINESERVER" -w
}

# lib.dll in a real window: every GoogleTest case is a check of its own.
start=$SECONDS
(cd "$work" && timeout -k 5 150 "$WINE" lib_window_test.exe) >logs/lib_window.log 2>&1
status=$?
cases=$(grep -E '^\[ +(OK|FAILED) +\] [A-Za-z]+\.[A-Za-z]+ \([0-9]+ ms\)' logs/lib_window.log)
while read -r verdict_word name _; do
  case $verdict_word in
    *OK*) verdict PASS "lib.dll: $name" ;;
    *) verdict FAIL "lib.dll: $name" ;;
  esac
done < <(sed -E 's/^\[ +(OK|FAILED) +\] /\1 /' <<<"$cases")
if [ "$status" -ne 0 ] || [ -z "$cases" ]; then
  verdict FAIL "lib.dll: lib_window_test.exe ended with exit code $status after $((SECONDS - start)) s"
  timeout 20 "$WINESERVER" -k
fi
timeout 60 "$WINESERVER" -w

check output_box 150 bash tests/wine/output_box_run.sh output_box.exe
check output_box.long 150 bash tests/wine/output_box_run.sh output_box.exe long

for launcher in forbegin-make bat-make; do
  for answer in yes no cancel; do
    check "$launcher.$answer" 150 bash tests/wine/launcher_run.sh "$launcher.exe" "$answer" \
      standin.exe interpreter_standin.exe "$work/scratch/$launcher-$answer"
  done
done

# The kit's 32-bit programs: the caller of every export and routine (built
# by gcc, g++ and lld-link, and with stdcall as the compiler's default), and
# both examples.
for program in caller-c caller-cxx caller-msvc caller-stdcall output window; do
  check "kit.$program" 150 bash tests/kit/run_examples.sh "$program" "$work/kit"
done

# The version resources and manifests read back by the system, last: each
# step is printed as it is reached, with Wine's errors.
check file_version 45 env WINEDEBUG=err+all "$WINE" file_version.exe lib.dll forbegin-make.exe bat-make.exe

session_end

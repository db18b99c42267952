#!/usr/bin/env bash
# Installs the Debian packages that a command uses, where missing. Each
# command names its groups:
#   host     building the host preset (the demo on Linux)
#   windows  building the Windows presets, win32 and win64
#   wine     the demo under Wine, on a display
#   bench    the benchmarks
#   tests    the rest of what the test command runs
# With no group, every group: what the test command uses.
# Not root and something missing: one line names the packages and the
# command that installs them, and the exit code is 1.
#
# usage: tools/test/deps.sh [host|windows|wine|bench|tests]...
set -euo pipefail

declare -A groups=(
  [host]="cmake make g++ libgtest-dev"
  [windows]="cmake make g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest clang llvm g++ libunicorn-dev zip"
  [wine]="wine64 x11-utils"
  [bench]="cmake make g++ g++-multilib libbenchmark-dev"
  [tests]="git xvfb xdotool g++-multilib qemu-user-static python3
           qemu-system-x86 debootstrap e2fsprogs libclang-rt-14-dev lld unzip gdb mingw-w64-tools netpbm"
)
[ $# -gt 0 ] || set -- host windows wine bench tests

packages=()
for group in "$@"; do
  [ -n "${groups[$group]:-}" ] || {
    echo "deps.sh: unknown group '$group' (host, windows, wine, bench, tests)" >&2
    exit 2
  }
  for p in ${groups[$group]}; do
    [[ " ${packages[*]} " == *" $p "* ]] || packages+=("$p")
  done
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages: ${missing[*]}; as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

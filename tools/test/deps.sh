#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, where missing.
set -euo pipefail
packages=(
  cmake g++ make git googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64
  wine64 xvfb xdotool x11-utils
  g++-multilib qemu-user-static
  python3-pefile python3-unicorn
  qemu-system-x86 debootstrap e2fsprogs
  clang libclang-rt-14-dev lld llvm unzip gdb
  mingw-w64-tools netpbm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages and not root: run as root, or: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

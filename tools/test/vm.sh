#!/usr/bin/env bash
# The shipped 32-bit files under real 32-bit Wine. This machine's kernel runs
# no 32-bit code, so they run in a virtual machine: QEMU emulating an x86-64
# PC that boots a Debian kernel over a disk made from Debian's packages
# (tests/vm/image/), with the win32 build's files and the test programs
# handed in through a shared folder and the verdicts handed back the same way
# (tests/vm/checks.sh runs there).
#
# The disk is made once and kept in the user's cache folder under a hash of
# its recipe: a later run, or one from a fresh clone, boots the same disk
# (left unchanged, as each run's writes go to a scratch layer), and a changed
# recipe makes a new one. Making it needs root and the network.
#
# Every wait is bounded; whatever happens, the machine is stopped and nothing
# of the run is left behind but its folder of results.
#
# usage: [JOBS=n] [KV_BUILD=folder] [VM_GUEST=script] tools/test/vm.sh
# (the win32 build in $KV_BUILD/win32, KV_BUILD defaulting to build; the
# guest's script VM_GUEST, defaulting to tests/vm/checks.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/common.sh

win32=$(realpath -m "$(build_dir win32)")
recipe=tests/vm/image
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kvtools/vm
# Seconds: the whole test run in the machine, and the first boot that makes
# the Wine prefix.
run_limit=${VM_RUN_SECONDS:-900}
prefix_limit=${VM_PREFIX_SECONDS:-360}

need qemu-system-x86_64

qemu_pid= make_pid= making=
cleanup() {
  set +e
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid"
    wait "$qemu_pid" 2>/dev/null
  fi
  if [ -n "$make_pid" ] && kill -0 "$make_pid" 2>/dev/null; then
    kill -- -"$make_pid"
    wait "$make_pid" 2>/dev/null
  fi
  [ -n "$making" ] && rm -rf "$making"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Shows the lines of `results` in the shared folder that came since the last
# call (counted in `shown`).
show_new_results() {
  local lines
  [ -f "$1/results" ] || return 0
  lines=$(wc -l <"$1/results")
  if [ "$lines" -gt "$shown" ]; then
    sed -n "$((shown + 1)),${lines}p" "$1/results" | grep -v '^done$' | sed 's/^/  /'
    shown=$lines
  fi
}

# Boots the machine once: boot <disk folder> <shared folder> <seconds> <snapshot on|off>
# The verdicts are shown as they come. Fails when the machine is still
# running when the time is up.
boot() {
  local disk=$1 shared=$2 limit=$3 snapshot=$4 shown=0 deadline=$((SECONDS + $3))
  qemu-system-x86_64 -machine q35 -accel tcg,thread=multi -cpu max,-smap -smp 4 -m 3072 \
    -nodefaults -display none -no-reboot -serial "file:$shared/console.log" \
    -kernel "$disk/vmlinuz" -initrd "$disk/initrd.img" \
    -append "console=ttyS0 root=/dev/vda rw init=/sbin/vm-init panic=1 quiet" \
    -drive "file=$disk/root.img,format=raw,if=virtio,snapshot=$snapshot" \
    -fsdev "local,id=shared,path=$shared,security_model=none" \
    -device virtio-9p-pci,fsdev=shared,mount_tag=shared &
  qemu_pid=$!
  while kill -0 "$qemu_pid" 2>/dev/null; do
    show_new_results "$shared"
    if [ "$SECONDS" -ge "$deadline" ]; then
      show_new_results "$shared"
      echo "the virtual machine had not finished after $limit s" >&2
      kill "$qemu_pid"
      wait "$qemu_pid" 2>/dev/null
      qemu_pid=
      return 1
    fi
    sleep 1
  done
  show_new_results "$shared"
  wait "$qemu_pid" || { qemu_pid=; echo "QEMU failed" >&2; return 1; }
  qemu_pid=
}

# The disk: found under its recipe's hash, or made.
key=$(cd "$recipe" && find . -type f -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
disk=$cache/$key
if [ ! -f "$disk/root.img" ]; then
  need debootstrap mkfs.ext4 unshare
  mkdir -p "$cache"
  # Made under a temporary name and renamed into place when complete, so
  # that a run beside this one never boots half a disk.
  making=$(mktemp -d "$cache/.making-$key.XXXXXX")
  echo "making the virtual machine's disk in $disk (once for this recipe)"
  start=$SECONDS
  # In a process group of its own, so that a signal to this script ends it
  # and all it started at once.
  setsid "$recipe/make.sh" "$making" &
  make_pid=$!
  wait "$make_pid"
  make_pid=
  echo "  packages installed ($((SECONDS - start)) s); first boot, to make the Wine prefix"
  mkdir "$making/shared"
  cp "$recipe/prefix.sh" "$making/shared/guest.sh"
  boot "$making" "$making/shared" "$prefix_limit" off || true
  if [ ! -f "$making/shared/prefix.made" ]; then
    echo "the Wine prefix was not made; the machine's output:" >&2
    tail -n 30 "$making/shared/guest.log" "$making/shared/console.log" >&2 2>/dev/null
    exit 1
  fi
  rm -rf "$making/shared" "$making"/*.log
  if mv -T "$making" "$disk" 2>/dev/null; then
    making=
    # Disks of earlier recipes are of no further use.
    find "$cache" -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name "$key" -exec rm -rf {} +
  fi
  echo "  disk made ($((SECONDS - start)) s)"
fi

# The files to run: the win32 build's, the test programs made for it, and the
# programs that the kit's tests build against the installed 32-bit kit.
build win32 --target all vm_programs >/dev/null
run_tests win32 -R '^kit\.(gnu|msvc)$' >"$win32/vm-kit.log" 2>&1 ||
  { cat "$win32/vm-kit.log" >&2; echo "the kit's programs could not be built" >&2; exit 1; }
# The shared folder is this run's until the machine is off; the win32
# build is free for other runs once its files are copied there.
shared=$win32/vm
lock_folder "$shared" wait
find "$shared" -mindepth 1 -maxdepth 1 ! -name .kvtools-lock -exec rm -rf {} +
mkdir -p "$shared/files" "$shared/tests/wine" "$shared/tests/launchers" "$shared/tests/support" "$shared/tests/kit" "$shared/tests/vm" \
  "$shared/tools"
while read -r path name; do
  cp "$path" "$shared/files/$name"
done <"$win32/vm_programs.txt"
kit=$win32/tests/kit/scratch
mkdir -p "$shared/kit/prefix/bin" "$shared/kit/gnu" "$shared/kit/msvc"
cp "$kit/prefix/bin/lib.dll" "$shared/kit/prefix/bin/"
cp "$kit"/gnu/*.exe "$shared/kit/gnu/"
cp "$kit/msvc/caller.exe" "$kit/msvc/caller-stdcall.exe" "$shared/kit/msvc/"
# The scripts keep their places in the tree, as they find each other by it.
cp tests/wine/boxes.sh tests/wine/launcher_run.sh tests/wine/output_box_run.sh "$shared/tests/wine/"
cp tests/launchers/flows.sh tests/launchers/flows.txt "$shared/tests/launchers/"
cp tests/support/checks.sh "$shared/tests/support/"
cp tests/kit/run_examples.sh "$shared/tests/kit/"
cp tools/common.sh "$shared/tools/"
cp tests/vm/session.sh "$shared/tests/vm/"
cp "${VM_GUEST:-tests/vm/checks.sh}" "$shared/guest.sh"
unlock_folder "$(build_dir win32)"

echo "booting the virtual machine (results and logs in $shared)"
start=$SECONDS
finished=yes
boot "$disk" "$shared" "$run_limit" on || finished=no

passed=$(grep -c '^PASS ' "$shared/results" 2>/dev/null || true)
failed=$(grep -c '^FAIL ' "$shared/results" 2>/dev/null || true)
for log in "$shared"/logs/*.log; do
  [ -f "$log" ] || continue
  name=$(basename "$log" .log)
  grep -q "^FAIL .*$name" "$shared/results" || continue
  echo "--- $name:"
  tail -n 40 "$log"
done
if [ "$finished" = yes ] && grep -qx done "$shared/results" 2>/dev/null; then
  echo "in the virtual machine: ${passed:-0} checks passed, ${failed:-0} failed ($((SECONDS - start)) s)"
  [ "${failed:-0}" -eq 0 ] && [ "${passed:-0}" -gt 0 ] || exit 1
else
  echo "in the virtual machine: ${passed:-0} checks passed, ${failed:-0} failed, and the run did not finish; the machine's last output:"
  for log in "$shared/guest.log" "$shared/console.log"; do
    [ -s "$log" ] && tail -n 20 "$log"
  done
  exit 1
fi

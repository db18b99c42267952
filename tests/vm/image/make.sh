#!/usr/bin/env bash
# Makes the test machine's disk from Debian's packages: a minimal bookworm
# root with the i386 architecture, 32-bit Wine, Xvfb and xdotool, a kernel
# and a small initramfs, and init.sh as its first process. The Wine prefix
# is added later, by a first boot (prefix.sh), as this kernel cannot run the
# 32-bit loader.
#
# usage: make.sh <output folder>   (as root; writes root.img, vmlinuz, initrd.img)
# MIRROR overrides the Debian mirror.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$1
mirror=${MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "making the machine's disk needs root (debootstrap, chroot)" >&2; exit 1; }

root=$out/root
mkdir -p "$root"

# Documentation and translations are never read there; leaving them out keeps
# the disk smaller and the unpacking faster.
mkdir -p "$root/etc/dpkg/dpkg.cfg.d"
cat >"$root/etc/dpkg/dpkg.cfg.d/01-lean" <<'CFG'
path-exclude /usr/share/doc/*
path-exclude /usr/share/man/*
path-exclude /usr/share/info/*
path-exclude /usr/share/locale/*
path-include /usr/share/locale/locale.alias
force-unsafe-io
CFG

debootstrap --variant=minbase --include=kmod,procps bookworm "$root" "$mirror" >"$out/debootstrap.log" 2>&1 \
    || { tail -20 "$out/debootstrap.log" >&2; exit 1; }

# The initramfs carries only what finding the root disk and the shared folder
# takes; with the default it is built for every module, large and slow.
mkdir -p "$root/etc/initramfs-tools/conf.d"
echo MODULES=list >"$root/etc/initramfs-tools/conf.d/modules"
printf '%s\n' virtio_pci virtio_blk ext4 9pnet_virtio 9p >"$root/etc/initramfs-tools/modules"
# No service may start inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

# The packages, in a mount namespace of its own: the chroot's mounts vanish
# with it, whatever happens.
unshare --mount --propagation private bash -euo pipefail -c '
    root=$1
    mount -t proc proc "$root/proc"
    mount -t sysfs sys "$root/sys"
    mount --rbind /dev "$root/dev"
    export DEBIAN_FRONTEND=noninteractive LC_ALL=C
    chroot "$root" dpkg --add-architecture i386
    chroot "$root" apt-get update -qq
    chroot "$root" apt-get install -y -qq --no-install-recommends \
        linux-image-amd64 wine32 fonts-wine xvfb xdotool xauth
    chroot "$root" apt-get clean
' make "$root" >"$out/packages.log" 2>&1 || { tail -30 "$out/packages.log" >&2; exit 1; }
rm -rf "$root/var/lib/apt/lists/"* "$root/usr/sbin/policy-rc.d"

install -m 755 "$here/init.sh" "$root/sbin/vm-init"
mkdir -p "$root/mnt/shared"
echo vm >"$root/etc/hostname"

cp "$root"/boot/vmlinuz-* "$out/vmlinuz"
cp "$root"/boot/initrd.img-* "$out/initrd.img"
# Room for the Wine prefix and the runs' files beside what is installed.
size=$(( $(du -sm "$root" | cut -f1) + 1024 ))
mkfs.ext4 -q -L root -d "$root" "$out/root.img" "${size}M" >/dev/null
rm -rf "$root"

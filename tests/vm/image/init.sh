#!/bin/bash
# The test machine's first process: mounts the shared folder, runs the script
# that the host put there (guest.sh) with its output in guest.log and its
# exit code in guest.status, and powers the machine off. Should this script
# itself end, the kernel panics and the machine resets, which QEMU's
# -no-reboot turns into the end of the run.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
mountpoint -q /proc || mount -t proc proc /proc
mountpoint -q /sys || mount -t sysfs sys /sys
mountpoint -q /dev || mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
hostname vm

modprobe -a 9pnet_virtio 9p 2>/dev/null
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 shared /mnt/shared; then
    cd /mnt/shared
    bash ./guest.sh >guest.log 2>&1
    echo $? >guest.status
    cd /
else
    echo "vm-init: the shared folder did not mount" >/dev/console
fi

# Nothing may outlive the run, and the disk is left clean.
kill -KILL -1 2>/dev/null
sleep 0.2
sync
umount /mnt/shared 2>/dev/null
mount -o remount,ro / 2>/dev/null
sync
echo o >/proc/sysrq-trigger
sleep 10

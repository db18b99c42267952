#!/bin/sh
# Clears the debug directory's entry in the header of an image: that of a
# debug image names a PDB that is not the kit's, and objcopy cannot keep the
# entry in a file of the debug sections alone, as the directory lies in the
# code, which such a file does not hold.
#   clear_debug_directory.sh IMAGE
set -eu
image=$1
pe=$(od -An -tu4 -j60 -N4 "$image" | tr -d ' ')
magic=$(od -An -tx2 -j$((pe + 24)) -N2 "$image" | tr -d ' ')
# The data directories follow the optional header's fixed fields: 96 bytes
# of them in a 32-bit image (magic 0x10b), 112 in a 64-bit one (0x20b).
case $magic in
010b) directories=$((pe + 24 + 96)) ;;
020b) directories=$((pe + 24 + 112)) ;;
*) echo "$image: no PE image (optional header magic $magic)" >&2; exit 1 ;;
esac
# Entry 6, of 8 bytes (address, size), is the debug directory's.
dd if=/dev/zero of="$image" bs=1 seek=$((directories + 6 * 8)) count=8 conv=notrunc status=none

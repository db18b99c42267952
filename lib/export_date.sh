#!/bin/sh
# Sets the time stamp of the export directory that dlltool made (its first
# bytes, in the object's .edata section) to SECONDS: dlltool writes the time
# of the build there.
#   export_date.sh OBJDUMP OBJECT SECONDS
set -eu
objdump=$1 object=$2 seconds=$3
offset=$("$objdump" -h "$object" | awk '$2 == ".edata" { print $6 }')
[ -n "$offset" ] || { echo "export_date.sh: no .edata section in $object" >&2; exit 1; }
# The directory's second double word, little-endian, as octal escapes.
printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((seconds & 255)) $((seconds >> 8 & 255)) \
    $((seconds >> 16 & 255)) $((seconds >> 24 & 255)))" |
    dd of="$object" bs=1 seek=$((0x$offset + 4)) conv=notrunc status=none

#!/usr/bin/env bash
# Refreshes the pictures in doc/images: the real 32-bit files under 32-bit
# Wine in the test machine (tools/test/vm.sh, with tests/vm/screenshots.sh as
# the guest's script), each window cut from the virtual screen and written as
# PNG. Run by hand when the pictures should change; commit what it wrote.
# Also prints where a message box of 32-bit Wine stops showing its text.
#
# usage: [KV_BUILD=folder] tools/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need xwdtopnm pnmcut pnmtopng

VM_GUEST=tests/vm/screenshots.sh tools/test/vm.sh
shots=$(realpath -m "$(build_dir win32)")/vm/shots
echo "--- where a box of 32-bit Wine stops showing its text:"
grep -E "characters:|^Unhandled exception" "$shots/measure.txt"
for xwd in "$shots"/*.xwd; do
  name=$(basename "$xwd" .xwd)
  read -r x y width height <"$shots/$name.geometry"
  xwdtopnm "$xwd" 2>/dev/null | pnmcut -left "$x" -top "$y" -width "$width" -height "$height" |
    pnmtopng -compression 9 >"doc/images/$name.png"
  echo "doc/images/$name.png: ${width}x$height, $(stat -c %s "doc/images/$name.png") bytes"
done

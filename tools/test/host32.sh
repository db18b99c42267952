#!/usr/bin/env bash
# The host tree as 32-bit programs: configure, build and run every unit test
# under qemu-i386, in $KV_BUILD/host32 (KV_BUILD defaults to build).
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/common.sh

# Fresh, so that the toolchain's flags reach a folder configured before.
preset host32 --fresh

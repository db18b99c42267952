#!/usr/bin/env bash
# First the shipped 32-bit code: instructions per call of lib.dll's exports
# and of the runtime's output routines (its objects linked unchanged into the
# probe DLL of tests/emulated/probe), counted on the emulated CPU of the tests
# (tests/emulated/count_instructions.cpp), the same on every machine, beside
# their goals and floors; then the sizes of the shipped files. Then the host
# timings: the benchmarks (Release, host), each output path beside its
# baseline, in one run, and a table of the pairs with their ratios and goals.
# Figures are printed, never judged by the exit code.
#
# Arguments go to the benchmark program (e.g. --benchmark_filter=Och).
# KV_BUILD (default build) holds the build folders, one a preset.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
win32_dir=$(build_dir win32)

tools/test/deps.sh bench windows

build win32 --target forbegin-make bat-make lib runtime_probe emulated_host >/dev/null

echo "Instructions per call of the shipped win32 code, on the emulated i386 CPU:"
echo
"$win32_dir/tests/emulated/host/count_instructions" "$win32_dir/lib/lib.dll" \
  "$win32_dir/tests/emulated/runtime_probe.dll"

echo
echo "| win32 artefact | Bytes | Goal | Met |"
echo "|---|---:|---:|---|"
# The caps, resources included: 5,120 bytes a launcher, 6,144 for lib.dll.
for file in launchers/forbegin-make.exe launchers/bat-make.exe lib/lib.dll; do
  bytes=$(stat -c %s "$win32_dir/$file")
  size_goal=5120
  [ "$file" = lib/lib.dll ] && size_goal=6144
  met=no
  [ "$bytes" -le "$size_goal" ] && met=yes
  echo "| $(basename "$file") | $bytes | $size_goal | $met |"
done

echo
echo "Host timings (Release, -O3):"
build bench --target output_bench >/dev/null
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n1), $(nproc) logical CPUs"
# Short runs, repeated in shuffled order and reported by their median, so that
# a passing load on the machine weighs on both sides of a pair alike.
"$(build_dir bench)/bench/output_bench" --benchmark_min_time=0.1 --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"

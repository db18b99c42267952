#!/usr/bin/env bash
# Builds the benchmarks (Release, host) and runs them: each output path beside
# its baseline, in one run, then a table of the pairs with their ratios and
# goals. Then the sizes of the shipped 32-bit Windows artefacts against their
# goal. Figures are printed, never judged by the exit code.
#
# Arguments go to the benchmark program (e.g. --benchmark_filter=Och).
# KV_BUILD (default build) holds the build folders, one a preset.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
win32_dir=$(build_dir win32)
size_goal=4096

tools/test/deps.sh bench windows

build bench --target output_bench >/dev/null

echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n1), $(nproc) logical CPUs"
# Short runs, repeated in shuffled order and reported by their median, so that
# a passing load on the machine weighs on both sides of a pair alike.
"$(build_dir bench)/bench/output_bench" --benchmark_min_time=0.1 --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"

build win32 --target forbegin-make bat-make lib >/dev/null

echo
echo "| win32 artefact | Bytes | Goal | Met |"
echo "|---|---:|---:|---|"
for file in launchers/forbegin-make.exe launchers/bat-make.exe lib/lib.dll; do
  bytes=$(stat -c %s "$win32_dir/$file")
  met=no
  [ "$bytes" -le "$size_goal" ] && met=yes
  echo "| $(basename "$file") | $bytes | $size_goal | $met |"
done

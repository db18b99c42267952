#!/usr/bin/env bash
# First the shipped 32-bit code: instructions per call of lib.dll's exports
# and of the runtime's output routines, counted on the emulated CPU of the
# tests (bench/instructions.py), the same on every machine, beside their goals
# and floors; then the sizes of the shipped files. Then the host timings: the
# benchmarks (Release, host), each output path beside its baseline, in one
# run, and a table of the pairs with their ratios and goals. Figures are
# printed, never judged by the exit code.
#
# Arguments go to the benchmark program (e.g. --benchmark_filter=Och).
# KV_BUILD (default build) holds the build folders, one a preset.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
win32_dir=$(build_dir win32)
size_goal=4096

tools/test/deps.sh bench windows

build win32 --target forbegin-make bat-make lib runtime >/dev/null
# The runtime library's objects, linked unchanged into a DLL that exports its
# output routines, for the emulated CPU to call.
probe=$win32_dir/bench/runtime_probe.dll
mkdir -p "$(dirname "$probe")"
i686-w64-mingw32-gcc -Os -c bench/probe_entry.c -o "$win32_dir/bench/probe_entry.o"
i686-w64-mingw32-gcc -shared -nostdlib bench/runtime_probe.def "$win32_dir/bench/probe_entry.o" \
  -Wl,--whole-archive "$win32_dir/runtime/libruntime.a" -Wl,--no-whole-archive -lkernel32 -luser32 \
  -Wl,-e,_ProbeEntry@12 -o "$probe"

echo "Instructions per call of the shipped win32 code, on the emulated i386 CPU:"
echo
/usr/bin/python3 -B bench/instructions.py "$win32_dir/lib/lib.dll" "$probe"

echo
echo "| win32 artefact | Bytes | Goal | Met |"
echo "|---|---:|---:|---|"
for file in launchers/forbegin-make.exe launchers/bat-make.exe lib/lib.dll; do
  bytes=$(stat -c %s "$win32_dir/$file")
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

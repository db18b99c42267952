#!/usr/bin/env bash
# The benchmark, in the order of what steers: first the time table, the
# nanoseconds a call of the shipped 32-bit files (lib.dll, and the runtime
# library's objects linked unchanged into harness/runtime_dll's runtime.dll)
# run on this CPU in 32-bit mode, each beside a plain C reference
# (bench/native/), where this kernel runs 32-bit programs; then the
# instructions per call of the same files on the loader's emulated i386 CPU
# (harness/count_instructions.cpp), the same on every machine, a guard only;
# then the sizes of the shipped files against their caps; then the host
# timings of the same sources built for this machine (Release), each output
# path beside its baseline. doc/benchmarks.md says what each figure means.
# Figures are printed, never judged by the exit code; a shipped call that
# leaves other bytes than its reference, or a fault of the emulated runs,
# ends the run with a FAIL: line.
#
# Arguments go to the host benchmark program (e.g. --benchmark_filter=Och).
# KV_BUILD (default build) holds the build folders, one a preset.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
win32_dir=$(build_dir win32)
bench_dir=$(build_dir bench)

tools/test/deps.sh bench windows

build win32 --target forbegin-make bat-make lib runtime_dll harness_host >/dev/null
build bench --target output_bench time_table >/dev/null
lib_dll=$win32_dir/lib/lib.dll
runtime_dll=$win32_dir/harness/runtime.dll

native32
if [ "$KV_NATIVE32" = yes ]; then
  "$bench_dir/bench/native/time_table" "$lib_dll" "$runtime_dll"
else
  echo "This kernel runs no 32-bit code, so there is no time table here (the shipped files run only on an emulated CPU)."
fi

echo
echo "Instructions per call of the shipped win32 code, on the emulated i386 CPU (a guard, not a goal):"
echo
"$win32_dir/harness/host/count_instructions" "$lib_dll" "$runtime_dll"

echo
echo "| win32 file | bytes | cap | within |"
echo "|---|---:|---:|---|"
# The caps, resources included: 5,120 bytes a launcher, 6,144 for lib.dll.
for file in launchers/forbegin-make.exe launchers/bat-make.exe lib/lib.dll; do
  bytes=$(stat -c %s "$win32_dir/$file")
  cap=5120
  [ "$file" = lib/lib.dll ] && cap=6144
  within=no
  [ "$bytes" -le "$cap" ] && within=yes
  echo "| $(basename "$file") | $bytes | $cap | $within |"
done

echo
echo "Host timings (Release, -O3), of the sources built for this machine:"
echo "Machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n1), $(nproc) logical CPUs"
# Short runs, repeated in shuffled order and reported by their median, so that
# a passing load on the machine weighs on both sides of a pair alike.
"$bench_dir/bench/output_bench" --benchmark_min_time=0.1 --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"

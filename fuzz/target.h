// The frame of a fuzz target, around its own model and builds: the builds
// that take every step (the host build, compiled in, and the shipped file's
// when KV_SHIPPED is set), the input read as steps (steps.h), what the model
// records of allocations and of the bytes that each step stores to, and the
// checks that every step makes of each build.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "coding.h"
#include "shipped.h"
#include "support.h"

namespace fz {

constexpr size_t kMaxAllocs = 32;  // per input, to bound its memory

// What the model records beside the state of the code under test: the
// allocations asked for and the blocks handed out in this input, and the
// offsets that it stored to in the current step.
struct Ledger {
    size_t allocs = 0;
    long blocks = 0;
    uint32_t touchedFrom = 0;
    uint32_t touchedTo = 0;

    void Touch(uint32_t at, uint32_t count) {
        if (touchedFrom == touchedTo) touchedFrom = touchedTo = at;
        touchedFrom = std::min(touchedFrom, at);
        touchedTo = std::max(touchedTo, at + count);
    }
    // An allocation by the coming step: the number of the block that it
    // hands out, -1 when it is made to fail. False once the input has made
    // kMaxAllocs, and then the step is not taken.
    bool Allocate(bool fail, long* slot) {
        if (allocs == kMaxAllocs) return false;
        allocs++;
        *slot = fail ? -1 : blocks++;
        return true;
    }
};

extern Ledger ledger;

// The builds of a target, the host build first: where the model leaves a
// choice open, the host's choice is taken, and every other build must make
// the same.
template <typename Build>
inline std::vector<Build*> builds;

// From the target's LLVMFuzzerInitialize: the host build, and the shipped
// `file` when KV_SHIPPED names its folder.
template <typename Build, typename HostBuild, typename ShippedBuild>
int AddBuilds(const char* file, int* argc, char*** argv) {
    static HostBuild host;
    builds<Build>.push_back(&host);
    if (shipped::Load(file, argc, argv)) {
        static ShippedBuild shipped;
        builds<Build>.push_back(&shipped);
    }
    return 0;
}

// One input: every build starts it afresh, taking back its blocks before the
// model forgets where the last input stored; `take` takes each step as
// Code reads it; then the guards of every block of the input are checked,
// the blocks that output no longer reaches too. The steps count when a
// shipped file runs.
template <typename Build, typename Step>
int RunInput(const uint8_t* data, size_t size, void (*take)(const Step&)) {
    for (Build* b : builds<Build>) b->BeginInput();
    BeginInput();
    ledger = Ledger{};
    Reader in{data, size};
    uint64_t steps = 0;
    for (; in.More(); steps++) {
        Step s;
        Code(in, s);
        ledger.touchedFrom = ledger.touchedTo = 0;
        take(s);
    }
    EndInput();
    if (builds<Build>.size() > 1) shipped::Tally(steps);
    return 0;
}

// Runs `call` on each build in turn, the bytes of block `slot` that the
// model stored to in this step open to it (all that it may store to), and
// closes them again before `check`.
template <typename Build, typename Call, typename Check>
void OnEachBuild(long slot, Call call, Check check) {
    for (Build* b : builds<Build>) {
        b->Open(slot, ledger.touchedFrom, ledger.touchedTo);
        call(*b);
        b->Close();
        check(*b);
    }
}

void CheckReturn(Build& b, const char* routine, uint32_t got, uint32_t expected);

// After a step that allocated: the build's allocations in all, and the last
// one's flags, size and block.
void CheckAllocation(Build& b, const char* routine, uint32_t flags, size_t size, long slot);

// The checks that end every step, beside the target's own: the build's
// allocations in all, and the bytes of block `slot` (of `size` bytes) that
// the step could have changed, which are what the model stored to and the
// `width` bytes at `length`, widened on both sides; with its guards.
void CheckBlock(Build& b, const char* step, long slot, size_t size, uint64_t length, uint64_t width);

}  // namespace fz

// The shipped bytes beside the host build in one fuzz target: a shipped file
// (lib.dll, or the runtime library's objects in runtime.dll) on the
// emulated CPU of harness/loader, taking the same steps as the host
// build and held against the same model.
//
// KV_SHIPPED names the folder that holds the files; without it a target runs
// the host build alone. The file is loaded once, away from its preferred base
// (so that an address the relocations missed faults), and each input starts
// from it as it was loaded. Blocks from its GlobalAlloc end where mapped
// memory ends, get the same fill as the host's, and are kept from input to
// input like the host's; while a step runs, the machine lets the code reach
// only the bytes of the block that the model stored to in that step, and
// stops it at any other access to a block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "support.h"

namespace shipped {

// Loads `file` from KV_SHIPPED's folder; false when the variable is not set.
// The target's LLVMFuzzerInitialize passes its arguments on, so that
// libFuzzer's leak check can be turned off: the emulator keeps what it
// allocates (its translated code) from input to input, which libFuzzer would
// take for a leak worth a whole heap scan, every input.
bool Load(const char* file, int* argc, char*** argv);

// The platform calls of this input, as the host's are recorded.
extern fz::Platform platform;

// The named export's address; fails when there is none.
uint32_t Export(const char* name);

// An export, looked up once.
struct Routine {
    const char* name = nullptr;
    uint32_t address = 0;
    Routine() = default;
    explicit Routine(const char* export_name) : name(export_name), address(Export(export_name)) {}
};

// The exports named names[from] to names[to - 1], into the same places of
// `routines`: a target's routines by the steps that call them.
void LookUp(Routine* routines, const char* const* names, int from, int to);

// Calls an export; any fault of the machine (a wrong stack release, a
// changed callee-saved register, an access it may not make) fails the
// input, naming the file. Records the platform calls it made.
uint32_t Call(const Routine& routine, std::initializer_list<uint32_t> args,
              emu::Convention convention = emu::Convention::Stdcall);

// The next GlobalAlloc gives 0.
void FailNextAlloc();

// Reads and writes the caller's memory.
uint32_t Dword(uint32_t at);
void PutDword(uint32_t at, uint32_t value);

// Where a caller's records live: the ones lib.dll is given, say.
constexpr uint32_t kRecords = emu::kDataBase;

// A text placed in the caller's memory so that it ends where mapped memory
// ends; when it goes, it must still hold the bytes it was made from.
struct Text {
    uint32_t address;
    std::vector<uint8_t> bytes;
    explicit Text(const std::vector<uint8_t>& from);
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
};

// The address of block number `slot` of this input.
uint32_t BlockAddress(long slot);

// The file as loaded, no calls recorded, and the blocks of the last input
// filled afresh where it stored (before fz::BeginInput forgets where).
void BeginInput();

// Lets the next step reach bytes [from, to) of block `slot` and no other
// byte of any block; none when from == to.
void Open(long slot, size_t from, size_t to);

// Fails unless bytes [from, to) of block `slot` equal model[from, to).
void CompareBlock(const char* after, long slot, const uint8_t* model, size_t from, size_t to);

// Counts an input and its steps; when KV_SHIPPED_TALLY names a folder, the
// totals go there, into <file>.<process id>, now and then and at the end.
void Tally(uint64_t steps);

// The file's name, for failure reports.
const char* Name();

// The parts that every build shares (fz::Build), for the shipped file: a
// target's own kind of build, TargetBuild, with them filled in.
template <typename TargetBuild>
struct OnMachine : TargetBuild {
    OnMachine() { this->name = Name(); }
    void FailNextAlloc() override { shipped::FailNextAlloc(); }
    const fz::Platform& Calls() override { return platform; }
    uint64_t BlockAddress(long slot) override { return shipped::BlockAddress(slot); }
    void Open(long slot, size_t from, size_t to) override { shipped::Open(slot, from, to); }
    void Close() override {}
    void CompareBlock(const char* after, long slot, const uint8_t* model, size_t from, size_t to) override {
        shipped::CompareBlock(after, slot, model, from, to);
    }
};

}  // namespace shipped

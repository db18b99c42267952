// What both fuzz targets share of the platform and of failing: a failure
// report that libFuzzer catches, and the platform that the code under test
// sees: guarded blocks from GlobalAlloc, each with the model's copy, and a
// record of every call.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fz {

// Reports a broken invariant and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define FZ_CHECK(cond, ...)                 \
    do {                                    \
        if (!(cond)) ::fz::Fail(__VA_ARGS__); \
    } while (0)

// A copy of the bytes in a heap block of exactly their size, so that the
// sanitizer reports any read past them. The routines only read their texts:
// when the copy goes, it must still hold the bytes it was made from.
struct Exact {
    uint8_t* bytes;
    size_t size;
    std::vector<uint8_t> original;
    explicit Exact(const std::vector<uint8_t>& from);
    ~Exact();
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    const char* text() const { return reinterpret_cast<const char*>(bytes); }
};

constexpr size_t kGuard = 64;  // guard bytes on each side of a block

// What the platform saw, as addresses: a build on the emulated CPU has its
// own address space.
struct Alloc {
    uint32_t flags;
    size_t size;
    uint64_t block;   // 0 when the allocation was made to fail
    long slot;        // the block's number among this input's blocks, or -1
};

// A block that GlobalAlloc handed out, between its guards, with the model's
// copy of it. Both hold the same fill when handed out: one that is neither
// blanks nor zeros and that differs from block to block.
//
// The sanitizer keeps every block poisoned, guards and all, except while a
// step runs: then the bytes that the model stored to in that step are open
// (OpenForStep), and a store by the code under test anywhere else stops the
// run at that very store. So a block can differ from its copy only where some
// step stored, which that step's check compares; no step has to compare a
// whole block.
//
// Blocks are kept from input to input and handed out again, as a fresh
// allocation per input would pass through the sanitizer's quarantine and
// slow every run; only the bytes that the model stored to in the input are
// filled afresh.
struct Held {
    uint8_t* base;  // the first guard byte
    size_t size;
    std::vector<uint8_t> model;
    // The runs of bytes that the model stored to in this input, in order
    // (OpenForStep records each step's).
    std::vector<std::pair<size_t, size_t>> stored;
    uint8_t* block() const { return base + kGuard; }
    void Stored(size_t from, size_t to) {
        if (!stored.empty() && from <= stored.back().second && to >= stored.back().first) {
            stored.back().first = std::min(stored.back().first, from);
            stored.back().second = std::max(stored.back().second, to);
        } else {
            stored.emplace_back(from, to);
        }
    }
};

// Block number `slot` of this input, or null.
Held* HeldSlot(long slot);

// Bytes [from, to) of the fill that block number `slot` gets when handed
// out, into `out` at the same offsets.
void Fill(size_t slot, uint8_t* out, size_t from, size_t to);

struct Repaint {
    uint64_t window;
    uint64_t rect;
    int32_t erase;
};

struct Box {
    uint64_t owner;
    uint64_t address;  // where the text was read from
    std::string text;     // up to its zero byte, or up to its block's end
    bool terminated;      // a zero byte was found inside the block (or text)
    std::string caption;
    uint32_t type;
};

struct Platform {
    std::vector<Alloc> allocs;
    std::vector<Repaint> repaints;
    std::vector<Box> boxes;
    bool failNextAlloc = false;
};

extern Platform platform;

// Fails unless real[from, to) equals model[from, to), naming the first byte
// that differs; `after` names the build and the step.
void CompareBytes(const char* after, const uint8_t* real, const uint8_t* model, size_t from, size_t to);

// What a step could have changed in a block of `size` bytes: the range the
// model stored to, [touchedFrom, touchedTo) when not empty, and the `width`
// bytes at `length`, both widened by 16 bytes on each side.
std::pair<size_t, size_t> StepRange(size_t size, uint64_t length, uint64_t width, uint64_t touchedFrom,
                                    uint64_t touchedTo);

// What every build that a target drives shares, whatever its routines: the
// platform calls it made, its blocks by number, and the bytes of a block
// that the next step may store to.
struct Build {
    const char* name;
    virtual ~Build() = default;
    virtual void FailNextAlloc() = 0;
    virtual const Platform& Calls() = 0;
    virtual uint64_t BlockAddress(long slot) = 0;
    // Lets the build store to bytes [from, to) of block `slot` in the next
    // step, and nowhere else in any block.
    virtual void Open(long slot, size_t from, size_t to) = 0;
    virtual void Close() = 0;
    // Fails unless bytes [from, to) of block `slot` equal model[from, to)
    // and its guards are whole.
    virtual void CompareBlock(const char* after, long slot, const uint8_t* model, size_t from, size_t to) = 0;
};

// Those parts for the host build, compiled into the target: a target's own
// kind of build, TargetBuild, with them filled in.
template <typename TargetBuild>
struct OnHost : TargetBuild {
    void FailNextAlloc() override { platform.failNextAlloc = true; }
    const Platform& Calls() override { return platform; }
    uint64_t BlockAddress(long slot) override;
    void Open(long slot, size_t from, size_t to) override;
    void Close() override;
    void CompareBlock(const char* after, long slot, const uint8_t* model, size_t from, size_t to) override;
};

// Takes back the blocks of the previous input, filled afresh where it
// stored, and lets the next allocation succeed.
void BeginInput();

// Opens bytes [from, to) of `h` (widened to whole granules of eight bytes)
// for the code under test to store to, until CloseStep: the bytes that the
// model stored to in this step, recorded as such.
void OpenForStep(Held* h, size_t from, size_t to);
void CloseStep();

// Fails unless the guard bytes around the block are as GlobalAlloc left them.
void CheckGuardsOf(const Held& h);

// Fails unless the guards of every block of this input are intact. (Its
// bytes were compared where each step stored to; elsewhere they cannot
// differ.) Then forgets the calls of this input, inside it, so that the
// fuzzer sees every allocation of the input freed again.
void EndInput();

template <typename TargetBuild>
uint64_t OnHost<TargetBuild>::BlockAddress(long slot) {
    Held* h = HeldSlot(slot);
    return h != nullptr ? reinterpret_cast<uintptr_t>(h->block()) : 0;
}

template <typename TargetBuild>
void OnHost<TargetBuild>::Open(long slot, size_t from, size_t to) {
    OpenForStep(HeldSlot(slot), from, to);
}

template <typename TargetBuild>
void OnHost<TargetBuild>::Close() {
    CloseStep();
}

template <typename TargetBuild>
void OnHost<TargetBuild>::CompareBlock(const char* after, long slot, const uint8_t* model, size_t from, size_t to) {
    Held* h = HeldSlot(slot);
    CheckGuardsOf(*h);
    CompareBytes(after, h->block(), model, from, to);
}

}  // namespace fz

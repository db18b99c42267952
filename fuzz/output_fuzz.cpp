// Drives the runtime's output buffer through arbitrary sequences of its
// appending, formatting, text and display routines, with texts and counts
// from the fuzzer and lengths set directly near the capacity. Each step runs
// on the host build and, when KV_SHIPPED names a folder with
// runtime.dll (the shipped runtime library's objects, linked
// unchanged), on the emulated CPU (shipped.h). After every step a model of
// the buffer is held against what happened in each: both records, the bytes
// of the block that the step stored to (the runtime may store nowhere else:
// support.h, shipped.h), the value handed back, the allocations, each message
// box shown, and the guard bytes around the block; on the emulated CPU also
// the stack each routine leaves and the registers it must keep.
//
// Input: a sequence of steps, each an opcode byte followed by its operands
// (see Step, and the tables in steps.h); a read past the end gives zeros.
// Every text ends within the bytes the fuzzer gave: at a zero byte, or at a
// control byte added after them where the count would otherwise read on.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "runtime.h"
#include "shipped.h"
#include "steps.h"
#include "support.h"

namespace {

constexpr uint32_t kCapacity = 0x10000;
constexpr size_t kMaxAllocs = 32;  // per input, to bound its memory

#define LIST_OP(op, name) k##op,
#define LIST_NAME(op, name) name,
#define LIST_VALUE(value) value,
#define LIST_INT32(value) static_cast<int32_t>(value),

enum Op : uint8_t { OUTPUT_STEPS(LIST_OP) kOpCount };
const char* const kOpNames[] = {OUTPUT_STEPS(LIST_NAME)};

constexpr uint32_t kLengths[] = {OUTPUT_LENGTHS(LIST_VALUE)};
constexpr int32_t kCounts[] = {OUTPUT_COUNTS(LIST_INT32)};

// What the runtime has promised so far. The block is named by its number
// among the input's blocks, -1 for none.
struct Model {
    long slot = -1;
    uint32_t blockSize = 0;  // the MemBlock's size field
    uint32_t length = 0;
    size_t allocs = 0;
    long blocks = 0;  // handed out in this input
    size_t boxes = 0;
    // Offsets that the model stored to during the current step.
    uint32_t touchedFrom = 0;
    uint32_t touchedTo = 0;
};

Model m;

// One build of the runtime as the steps reach it.
struct Build : fz::Build {
    virtual void BeginInput() = 0;
    // The routine of `op`, given the value, or the text (with the count for
    // PutCounted); the value it hands back, or 0 for a routine that gives none.
    virtual uint32_t Run(Op op, uint32_t value, const std::vector<uint8_t>& text, int32_t count) = 0;
    // OutBlock's and OutBuf's fields.
    virtual void Read(uint64_t* block, uint32_t* size, uint64_t* data, uint32_t* length) = 0;
    virtual void SetLength(uint32_t length) = 0;
};

struct HostBuild : fz::OnHost<Build> {
    HostBuild() { name = "host"; }
    // Program start: both records zero, no block.
    void BeginInput() override {
        OutBlock = MemBlock{};
        OutBuf = {};
    }
    uint32_t Run(Op op, uint32_t v, const std::vector<uint8_t>& text, int32_t count) override {
        switch (op) {
            case kInit: InitOutput(); return 0;
            case kPutChar: return PutChar(v);
            case kPutSpace: PutSpace(); return 0;
            case kHexDigit: return PutHexDigit(v);
            case kHexByte: return PutHexByte(v);
            case kHexWord: return PutHexWord(v);
            case kHexDword: return PutHexDword(v);
            case kDecimal: return PutDecimal(v);
            case kNewline: PutNewline(); return 0;
            case kClear: ClearOutput(&OutBuf); return 0;
            default: break;
        }
        fz::Exact exact(text);
        switch (op) {
            case kText: PutText(exact.text()); return 0;
            case kText2: PutText2(exact.text()); return 0;
            case kCounted: PutCounted(exact.text(), count); return 0;
            case kPrefixed: PutLengthPrefixed(exact.bytes); return 0;
            case kLine: PutLine(exact.text()); return 0;
            case kShow: ShowOutput(exact.text()); return 0;
            default: fz::Fail("%s is no routine", kOpNames[op]);
        }
    }
    void Read(uint64_t* block, uint32_t* size, uint64_t* data, uint32_t* length) override {
        *block = reinterpret_cast<uintptr_t>(OutBlock.block);
        *size = OutBlock.size;
        *data = reinterpret_cast<uintptr_t>(OutBuf.data);
        *length = OutBuf.length;
    }
    void SetLength(uint32_t length) override { OutBuf.length = length; }
};

struct ShippedBuild : shipped::OnMachine<Build> {
    uint32_t outBlock = shipped::Export("OutBlock");
    uint32_t outBuf = shipped::Export("OutBuf");
    shipped::Routine routines[kOpCount];  // by the step that calls it
    ShippedBuild() {
        for (int op = kInit; op < kSetLength; op++) routines[op] = shipped::Routine(kOpNames[op]);
    }
    void BeginInput() override {
        shipped::BeginInput();
        for (uint32_t at : {outBlock, outBlock + 4, outBuf, outBuf + 4}) shipped::PutDword(at, 0);
    }
    uint32_t Run(Op op, uint32_t v, const std::vector<uint8_t>& text, int32_t count) override {
        const shipped::Routine& routine = routines[op];
        constexpr auto cdecl = emu::Convention::Cdecl;
        switch (op) {
            case kInit:
            case kPutSpace:
            case kNewline:
                shipped::Call(routine, {}, cdecl);
                return 0;
            case kClear:
                shipped::Call(routine, {outBuf}, cdecl);
                return 0;
            case kText:
            case kText2:
            case kPrefixed:
            case kLine:
            case kShow: {
                shipped::Text placed(text);
                shipped::Call(routine, {placed.address}, cdecl);
                return 0;
            }
            case kCounted: {
                shipped::Text placed(text);
                shipped::Call(routine, {placed.address, static_cast<uint32_t>(count)}, cdecl);
                return 0;
            }
            default:
                return shipped::Call(routine, {v}, cdecl);
        }
    }
    void Read(uint64_t* block, uint32_t* size, uint64_t* data, uint32_t* length) override {
        *block = shipped::Dword(outBlock);
        *size = shipped::Dword(outBlock + 4);
        *data = shipped::Dword(outBuf);
        *length = shipped::Dword(outBuf + 4);
    }
    void SetLength(uint32_t length) override { shipped::PutDword(outBuf + 4, length); }
};

std::vector<Build*> builds;

fz::Held* Held() {
    return fz::HeldSlot(m.slot);
}

void Touch(uint32_t at) {
    if (m.touchedFrom == m.touchedTo) m.touchedFrom = m.touchedTo = at;
    m.touchedFrom = std::min(m.touchedFrom, at);
    m.touchedTo = std::max(m.touchedTo, at + 1);
}

// A byte that does not fit is dropped, and so is every byte without a block.
void ModelPut(uint8_t c) {
    if (m.slot < 0 || m.length >= kCapacity) return;
    Held()->model[m.length] = c;
    Touch(m.length);
    m.length++;
}

void ModelChars(const char* chars) {
    for (const char* c = chars; *c != 0; c++) ModelPut(static_cast<uint8_t>(*c));
}

void ModelHex(uint32_t value, int digits) {
    char s[16];
    snprintf(s, sizeof s, "%0*X", digits, digits == 8 ? value : value & ((1u << (4 * digits)) - 1));
    ModelChars(s);
}

bool IsControl(uint8_t c) {
    return c < 32;
}

void CheckState(Build& b, uint8_t op) {
    const char* name = kOpNames[op];
    uint64_t block, data;
    uint32_t size, length;
    b.Read(&block, &size, &data, &length);
    uint64_t expected = b.BlockAddress(m.slot);
    FZ_CHECK(block == expected && size == m.blockSize, "%s: after %s: MemBlock %#llx/%u, expected %#llx/%u", b.name,
             name, static_cast<unsigned long long>(block), size, static_cast<unsigned long long>(expected),
             m.blockSize);
    FZ_CHECK(data == expected, "%s: after %s: data %#llx, expected %#llx", b.name, name,
             static_cast<unsigned long long>(data), static_cast<unsigned long long>(expected));
    FZ_CHECK(length == m.length, "%s: after %s: length %u, expected %u", b.name, name, length, m.length);
    const fz::Platform& p = b.Calls();
    FZ_CHECK(p.allocs.size() == m.allocs, "%s: after %s: %zu allocations, expected %zu", b.name, name,
             p.allocs.size(), m.allocs);
    FZ_CHECK(p.boxes.size() == m.boxes, "%s: after %s: %zu boxes, expected %zu", b.name, name, p.boxes.size(),
             m.boxes);
    // What the step could have changed: the guards of the buffer's block, and
    // in it whatever the model stored to (all that was open to the runtime)
    // and the byte at the length, widened on both sides.
    if (m.slot >= 0) {
        auto [from, to] = fz::StepRange(kCapacity, m.length, 1, m.touchedFrom, m.touchedTo);
        char after[96];
        snprintf(after, sizeof after, "%s: after %s", b.name, name);
        b.CompareBlock(after, m.slot, Held()->model.data(), from, to);
    }
}

// Runs the step of `op` on each build, after the model: what the model
// stored to in this step is all that the build may store to. Then `check`,
// if given, looks at what the build's platform saw.
template <typename Check>
void RunStep(Op op, uint32_t value, const std::vector<uint8_t>& text, int32_t count, Check check) {
    for (Build* b : builds) {
        b->Open(m.slot, m.touchedFrom, m.touchedTo);
        uint32_t got = b->Run(op, value, text, count);
        b->Close();
        if (op == kPutChar || (op >= kHexDigit && op <= kDecimal))
            FZ_CHECK(got == value, "%s: %s returned %08X, expected %08X", b->name, kOpNames[op], got, value);
        check(*b);
        CheckState(*b, op);
    }
}

void RunStep(Op op, uint32_t value = 0, const std::vector<uint8_t>& text = {0}, int32_t count = 0) {
    RunStep(op, value, text, count, [](Build&) {});
}

void InitStep(fz::Reader& in) {
    bool fail = (in.U8() & 3) == 3;
    if (m.allocs == kMaxAllocs) return;
    m.allocs++;
    m.slot = fail ? -1 : m.blocks++;
    m.blockSize = kCapacity;
    m.length = 0;
    for (Build* b : builds)
        if (fail) b->FailNextAlloc();
    RunStep(kInit, 0, {0}, 0, [](Build& b) {
        const fz::Platform& p = b.Calls();
        FZ_CHECK(p.allocs.size() == m.allocs, "%s: InitOutput made %zu allocations in all, expected %zu", b.name,
                 p.allocs.size(), m.allocs);
        const fz::Alloc& a = p.allocs.back();
        FZ_CHECK(a.flags == GMEM_FIXED && a.size == kCapacity, "%s: InitOutput asked for flags %u, %zu bytes",
                 b.name, a.flags, a.size);
        FZ_CHECK(a.slot == m.slot, "%s: InitOutput's allocation gave block %ld, expected %ld", b.name, a.slot,
                 m.slot);
    });
}

// The box shows the block up to its first zero byte, and at most
// OUTPUT_SHOWN_LIMIT bytes: the runtime stands a zero byte there while the box
// is up and puts back what it covered, so the block ends the step as the
// appended zero byte left it (dropped on a full buffer, as any byte).
void ShowStep(fz::Reader& in) {
    std::vector<uint8_t> caption = in.Text();
    ModelPut(0);
    std::string expected;
    if (m.slot >= 0) {
        const char* text = reinterpret_cast<const char*>(Held()->model.data());
        expected.assign(text, strnlen(text, OUTPUT_SHOWN_LIMIT));
        Touch(OUTPUT_SHOWN_LIMIT);
    }
    m.boxes++;
    RunStep(kShow, 0, caption, 0, [&](Build& b) {
        const fz::Platform& p = b.Calls();
        FZ_CHECK(p.boxes.size() == m.boxes, "%s: ShowOutput showed %zu boxes in all, expected %zu", b.name,
                 p.boxes.size(), m.boxes);
        const fz::Box& box = p.boxes.back();
        FZ_CHECK(box.terminated, "%s: ShowOutput handed over a text that does not end inside the block", b.name);
        FZ_CHECK(box.owner == 0 && box.type == MB_OK, "%s: ShowOutput box with owner %#llx, type %u", b.name,
                 static_cast<unsigned long long>(box.owner), box.type);
        FZ_CHECK(box.caption == reinterpret_cast<const char*>(caption.data()), "%s: ShowOutput caption differs",
                 b.name);
        if (m.slot >= 0)
            FZ_CHECK(box.address == b.BlockAddress(m.slot), "%s: ShowOutput text is not the block", b.name);
        FZ_CHECK(box.text == expected, "%s: ShowOutput showed %zu bytes, expected %zu", b.name, box.text.size(),
                 expected.size());
    });
}

// Count and characters from the fuzzer; when the count would read past them
// and none of them ends the text, one control byte is added to end it.
void CountedStep(fz::Reader& in) {
    uint8_t pick = in.U8();
    int32_t count = pick % 2 == 0 ? kCounts[(pick / 2) % (sizeof kCounts / sizeof kCounts[0])]
                                  : static_cast<int32_t>(in.U32());
    std::vector<uint8_t> chars = in.Bytes(in.U8());
    bool ends = false;
    for (uint8_t c : chars) ends = ends || IsControl(c);
    if (count > 0 && static_cast<size_t>(count) > chars.size() && !ends) chars.push_back(in.U8() & 31);
    for (int32_t i = 0; i < count && !IsControl(chars[i]); i++) ModelPut(chars[i]);
    RunStep(kCounted, 0, chars, count);
}

void PrefixedStep(fz::Reader& in) {
    uint8_t n = in.U8();
    std::vector<uint8_t> chars = in.Bytes(in.U8());
    bool ends = false;
    for (uint8_t c : chars) ends = ends || IsControl(c);
    if (n > chars.size() && !ends) chars.push_back(in.U8() & 31);
    chars.insert(chars.begin(), n);
    for (uint32_t i = 1; i <= n && !IsControl(chars[i]); i++) ModelPut(chars[i]);
    RunStep(kPrefixed, 0, chars);
}

// A single TAB is dropped, the byte after it taken as it comes; any other
// control byte, or a TAB right after a TAB, ends the line.
void LineStep(fz::Reader& in) {
    std::vector<uint8_t> text = in.Text();
    for (const uint8_t* p = text.data();;) {
        uint8_t c = *p++;
        if (c == '\t') c = *p++;
        if (IsControl(c)) break;
        ModelPut(c);
    }
    RunStep(kLine, 0, text);
}

void Step(fz::Reader& in) {
    auto op = static_cast<Op>(in.U8() % kOpCount);
    m.touchedFrom = m.touchedTo = 0;
    switch (op) {
        case kInit:
            return InitStep(in);
        case kPutChar: {
            uint32_t v = in.U32();
            ModelPut(static_cast<uint8_t>(v));
            return RunStep(op, v);
        }
        case kPutSpace:
            ModelPut(' ');
            return RunStep(op);
        case kHexDigit:
        case kHexByte:
        case kHexWord: {
            uint32_t v = in.U32();
            ModelHex(v, op == kHexDigit ? 1 : op == kHexByte ? 2 : 4);
            return RunStep(op, v);
        }
        case kHexDword: {
            uint32_t v = in.U32();
            ModelHex(v, 8);
            ModelPut(' ');
            return RunStep(op, v);
        }
        case kDecimal: {
            uint32_t v = in.U32();
            char s[16];
            snprintf(s, sizeof s, "%u ", v);
            ModelChars(s);
            return RunStep(op, v);
        }
        case kNewline:
            ModelChars("\r\n");
            return RunStep(op);
        case kClear:
            // Blanks from the first byte to the last, and the length 0.
            m.length = 0;
            if (m.slot >= 0) {
                memset(Held()->model.data(), ' ', kCapacity);
                Touch(0);
                Touch(kCapacity - 1);
            }
            return RunStep(op);
        case kText:
        case kText2: {
            std::vector<uint8_t> text = in.Text();
            ModelChars(reinterpret_cast<const char*>(text.data()));
            return RunStep(op, 0, text);
        }
        case kCounted:
            return CountedStep(in);
        case kPrefixed:
            return PrefixedStep(in);
        case kLine:
            return LineStep(in);
        case kShow:
            return ShowStep(in);
        case kSetLength: {
            // The program reaches OutBuf by name. Past the capacity nothing
            // more is stored, and a show still ends its text in the block.
            uint8_t pick = in.U8();
            uint32_t length = pick % 2 == 0   ? kLengths[(pick / 2) % (sizeof kLengths / sizeof kLengths[0])]
                              : pick % 4 == 1 ? in.U32() % (kCapacity + 1)
                                              : in.U32();
            m.length = length;
            for (Build* b : builds) {
                b->SetLength(length);
                CheckState(*b, op);
            }
            return;
        }
        case kOpCount:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    shipped::AddBuilds<HostBuild, ShippedBuild>(builds, "runtime.dll", argc, argv);
    return 0;
}

// Each input starts at program start: both records zero, no block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    m = Model{};
    shipped::RunInput(builds, data, size, Step);
    return 0;
}

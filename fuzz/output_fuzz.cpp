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
// Input: a sequence of steps, as Code in steps.h reads them. Every text ends
// within the bytes the fuzzer gave: at a zero byte, or at a control byte
// added after them where the count would otherwise read on.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform.h"
#include "runtime.h"
#include "steps.h"
#include "target.h"

namespace {

using namespace fz::output;
using fz::ledger;

// What the runtime has promised so far. The block is named by its number
// among the input's blocks, -1 for none.
struct Model {
    long slot = -1;
    uint32_t blockSize = 0;  // the MemBlock's size field
    uint32_t length = 0;
    size_t boxes = 0;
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
    ShippedBuild() { shipped::LookUp(routines, kOpNames, kInit, kShow + 1); }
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

const std::vector<Build*>& builds = fz::builds<Build>;

fz::Held* Held() {
    return fz::HeldSlot(m.slot);
}

// A byte that does not fit is dropped, and so is every byte without a block.
void ModelPut(uint8_t c) {
    if (m.slot < 0 || m.length >= kCapacity) return;
    Held()->model[m.length] = c;
    ledger.Touch(m.length, 1);
    m.length++;
}

void ModelChars(const char* chars) {
    for (const char* c = chars; *c != 0; c++) ModelPut(static_cast<uint8_t>(*c));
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
    FZ_CHECK(b.Calls().boxes.size() == m.boxes, "%s: after %s: %zu boxes, expected %zu", b.name, name,
             b.Calls().boxes.size(), m.boxes);
    // In the buffer's block, the byte at the length besides what the model
    // stored to.
    fz::CheckBlock(b, name, m.slot, kCapacity, m.length, 1);
}

// Runs the step on each build, after the model: what the model stored to is
// all that a build may store to. Then `check`, if given, looks at what the
// build's platform saw.
template <typename Check>
void RunStep(const Step& s, const std::vector<uint8_t>& text, Check check) {
    const char* name = kOpNames[s.op];
    fz::OnEachBuild<Build>(
        m.slot,
        [&](Build& b) {
            uint32_t got = b.Run(static_cast<Op>(s.op), s.value, text, s.count);
            if (s.op == kPutChar || (s.op >= kHexDigit && s.op <= kDecimal)) fz::CheckReturn(b, name, got, s.value);
        },
        [&](Build& b) {
            check(b);
            CheckState(b, s.op);
        });
}

void RunStep(const Step& s, const std::vector<uint8_t>& text = {0}) {
    RunStep(s, text, [](Build&) {});
}

void InitStep(const Step& s) {
    long slot;
    if (!ledger.Allocate(s.fail, &slot)) return;
    m.slot = slot;
    m.blockSize = kCapacity;
    m.length = 0;
    for (Build* b : builds)
        if (s.fail) b->FailNextAlloc();
    RunStep(s, {0}, [](Build& b) { fz::CheckAllocation(b, "InitOutput", GMEM_FIXED, kCapacity, m.slot); });
}

// The box shows the block up to its first zero byte, and at most
// OUTPUT_SHOWN_LIMIT bytes: the runtime stands a zero byte there while the box
// is up and puts back what it covered, so the block ends the step as the
// appended zero byte left it (dropped on a full buffer, as any byte).
void ShowStep(const Step& s) {
    ModelPut(0);
    std::string expected;
    if (m.slot >= 0) {
        const char* text = reinterpret_cast<const char*>(Held()->model.data());
        expected.assign(text, strnlen(text, OUTPUT_SHOWN_LIMIT));
        ledger.Touch(OUTPUT_SHOWN_LIMIT, 1);
    }
    m.boxes++;
    RunStep(s, s.text, [&](Build& b) {
        const fz::Platform& p = b.Calls();
        FZ_CHECK(p.boxes.size() == m.boxes, "%s: ShowOutput showed %zu boxes in all, expected %zu", b.name,
                 p.boxes.size(), m.boxes);
        const fz::Box& box = p.boxes.back();
        FZ_CHECK(box.terminated, "%s: ShowOutput handed over a text that does not end inside the block", b.name);
        FZ_CHECK(box.owner == 0 && box.type == MB_OK, "%s: ShowOutput box with owner %#llx, type %u", b.name,
                 static_cast<unsigned long long>(box.owner), box.type);
        FZ_CHECK(box.caption == reinterpret_cast<const char*>(s.text.data()), "%s: ShowOutput caption differs",
                 b.name);
        if (m.slot >= 0)
            FZ_CHECK(box.address == b.BlockAddress(m.slot), "%s: ShowOutput text is not the block", b.name);
        FZ_CHECK(box.text == expected, "%s: ShowOutput showed %zu bytes, expected %zu", b.name, box.text.size(),
                 expected.size());
    });
}

// The characters from the fuzzer, ended by a control byte where the count
// would read past them.
std::vector<uint8_t> Chars(const Step& s) {
    std::vector<uint8_t> chars = s.text;
    if (RunsOn(chars, s.count)) chars.push_back(s.end);
    return chars;
}

void CountedStep(const Step& s) {
    std::vector<uint8_t> chars = Chars(s);
    for (int32_t i = 0; i < s.count && !IsControl(chars[i]); i++) ModelPut(chars[i]);
    RunStep(s, chars);
}

void PrefixedStep(const Step& s) {
    std::vector<uint8_t> chars = Chars(s);
    chars.insert(chars.begin(), static_cast<uint8_t>(s.count));
    for (int32_t i = 1; i <= s.count && !IsControl(chars[i]); i++) ModelPut(chars[i]);
    RunStep(s, chars);
}

// A single TAB is dropped, the byte after it taken as it comes; any other
// control byte, or a TAB right after a TAB, ends the line.
void LineStep(const Step& s) {
    for (const uint8_t* p = s.text.data();;) {
        uint8_t c = *p++;
        if (c == '\t') c = *p++;
        if (IsControl(c)) break;
        ModelPut(c);
    }
    RunStep(s, s.text);
}

void Take(const Step& s) {
    char digits[16];
    switch (s.op) {
        case kInit:
            return InitStep(s);
        case kPutChar:
            ModelPut(static_cast<uint8_t>(s.value));
            return RunStep(s);
        case kPutSpace:
            ModelPut(' ');
            return RunStep(s);
        case kHexDigit:
        case kHexByte:
        case kHexWord:
        case kHexDword:
            snprintf(digits, sizeof digits, "%0*X", 1 << (s.op - kHexDigit),
                     s.op == kHexDword ? s.value : s.value & ((1u << (4 << (s.op - kHexDigit))) - 1));
            ModelChars(digits);
            if (s.op == kHexDword) ModelPut(' ');
            return RunStep(s);
        case kDecimal:
            snprintf(digits, sizeof digits, "%u ", s.value);
            ModelChars(digits);
            return RunStep(s);
        case kNewline:
            ModelChars("\r\n");
            return RunStep(s);
        case kClear:
            // Blanks from the first byte to the last, and the length 0.
            m.length = 0;
            if (m.slot >= 0) {
                memset(Held()->model.data(), ' ', kCapacity);
                ledger.Touch(0, kCapacity);
            }
            return RunStep(s);
        case kText:
        case kText2:
            ModelChars(reinterpret_cast<const char*>(s.text.data()));
            return RunStep(s, s.text);
        case kCounted:
            return CountedStep(s);
        case kPrefixed:
            return PrefixedStep(s);
        case kLine:
            return LineStep(s);
        case kShow:
            return ShowStep(s);
        case kSetLength:
            // The program reaches OutBuf by name. Past the capacity nothing
            // more is stored, and a show still ends its text in the block.
            m.length = s.value;
            for (Build* b : builds) {
                b->SetLength(s.value);
                CheckState(*b, s.op);
            }
            return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return fz::AddBuilds<Build, HostBuild, ShippedBuild>("runtime.dll", argc, argv);
}

// Each input starts at program start: both records zero, no block.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    m = Model{};
    return fz::RunInput<Build>(data, size, Take);
}

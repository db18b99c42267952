// Drives lib through arbitrary sequences of its exports, caller-written
// lengths and modes, rebinding between two descriptors and calls made before
// OutInit. Each step runs on the host build and, when KV_SHIPPED names a
// folder with lib.dll, on the shipped lib.dll on the emulated CPU
// (shipped.h). After every step a model of lib's promises is held against
// what happened in each: both descriptors' fields, the bytes of the bound
// block that the step stored to (lib may store nowhere else: support.h,
// shipped.h), the value handed back, the allocations and repaint requests,
// and the guard bytes around the block; on the emulated CPU also the stack
// each export releases and the registers it must keep.
//
// Input: a sequence of steps, as Code in steps.h reads them.
#include <cstdio>
#include <vector>

#include "lib.h"
#include "sink.h"
#include "steps.h"
#include "target.h"

namespace {

using namespace fz::lib;
using fz::ledger;

// A descriptor as the model sees it: its block by number (-1 for none, when
// its data is null), its length and its mode.
struct Desc {
    long slot = -1;
    uint32_t length = 0;
    uint32_t mode = 0;
};

// What lib has promised so far.
struct Model {
    bool bound = false;
    int desc = 0;  // the bound descriptor
    uint32_t window = 0;
    Desc d[2];
    size_t repaints = 0;
};

Model m;

// One build of lib as the steps reach it.
struct Build : fz::Build {
    virtual void BeginInput() = 0;
    virtual void OutInit(uint32_t window, int which) = 0;
    // An output export, Och to Clx, with the text for Say.
    virtual uint32_t Output(Op op, uint32_t value, const std::vector<uint8_t>& text) = 0;
    // DllTest(), LibMain(a, b, c) or Wep(a).
    virtual uint32_t Constant(ConstantExport which, uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual void Read(int which, uint64_t* data, uint32_t* length, uint32_t* mode) = 0;
    virtual void SetLength(int which, uint32_t length) = 0;
    virtual void SetMode(int which, uint32_t mode) = 0;
};

struct HostBuild : fz::OnHost<Build> {
    OutDesc real[2];
    HostBuild() { name = "host"; }
    // Output reaches the block and the window only through the bound
    // descriptor, and OutInit records all three together, so unbinding is
    // the whole reset.
    void BeginInput() override {
        boundDesc = nullptr;
        real[0] = real[1] = OutDesc{};
    }
    void OutInit(uint32_t window, int which) override {
        uint32_t got = ::OutInit(reinterpret_cast<void*>(static_cast<uintptr_t>(window)), &real[which]);
        FZ_CHECK(got == 0, "host: OutInit returned %08X, expected 0", got);
    }
    uint32_t Output(Op op, uint32_t v, const std::vector<uint8_t>& text) override {
        switch (op) {
            case kOch: return Och(v);
            case kOht: return Oht(v);
            case kOhb: return Ohb(v);
            case kOhw: return Ohw(v);
            case kOhd: return Ohd(v);
            case kOin: return Oin(v);
            case kSay: {
                fz::Exact exact(text);
                return Say(v, exact.text());
            }
            case kNew: return New(v);
            case kFreshl: return Freshl(v);
            case kClr: return Clr(v);
            case kClx: return Clx(v);
            default: fz::Fail("%s is no output export", kOpNames[op]);
        }
    }
    uint32_t Constant(ConstantExport which, uint32_t a, uint32_t b, uint32_t c) override {
        if (which == kDllTest) return DllTest();
        if (which == kLibMain)
            return static_cast<uint32_t>(LibMain(reinterpret_cast<void*>(static_cast<uintptr_t>(a)), b,
                                                 reinterpret_cast<void*>(static_cast<uintptr_t>(c))));
        return Wep(a);
    }
    void Read(int which, uint64_t* data, uint32_t* length, uint32_t* mode) override {
        *data = reinterpret_cast<uintptr_t>(real[which].data);
        *length = real[which].length;
        *mode = real[which].mode;
    }
    void SetLength(int which, uint32_t length) override { real[which].length = length; }
    void SetMode(int which, uint32_t mode) override { real[which].mode = mode; }
};

// The two descriptors in the caller's memory, each followed by a word that
// lib must never write.
constexpr uint32_t kDescAt[2] = {shipped::kRecords + 0x100, shipped::kRecords + 0x200};
constexpr uint32_t kBehindDesc = 0xCAFEF00D;

struct ShippedBuild : shipped::OnMachine<Build> {
    shipped::Routine exports[kOpCount];  // by the step that calls it
    shipped::Routine constants[kConstantCount] = {shipped::Routine("DllTest"), shipped::Routine("LibMain"),
                                                  shipped::Routine("Wep")};
    ShippedBuild() { shipped::LookUp(exports, kOpNames, kOutInit, kClx + 1); }
    void BeginInput() override {
        shipped::BeginInput();
        for (uint32_t at : kDescAt) {
            for (int k = 0; k < 3; k++) shipped::PutDword(at + 4 * k, 0);
            shipped::PutDword(at + 12, kBehindDesc);
        }
    }
    void OutInit(uint32_t window, int which) override {
        uint32_t got = shipped::Call(exports[kOutInit], {window, kDescAt[which]});
        FZ_CHECK(got == 0, "%s: OutInit returned %08X, expected 0", name, got);
    }
    uint32_t Output(Op op, uint32_t v, const std::vector<uint8_t>& text) override {
        if (op != kSay) return shipped::Call(exports[op], {v});
        shipped::Text placed(text);
        return shipped::Call(exports[kSay], {v, placed.address});
    }
    uint32_t Constant(ConstantExport which, uint32_t a, uint32_t b, uint32_t c) override {
        if (which == kDllTest) return shipped::Call(constants[which], {});
        if (which == kLibMain) return shipped::Call(constants[which], {a, b, c});
        return shipped::Call(constants[which], {a});
    }
    void Read(int which, uint64_t* data, uint32_t* length, uint32_t* mode) override {
        *data = shipped::Dword(kDescAt[which]);
        *length = shipped::Dword(kDescAt[which] + 4);
        *mode = shipped::Dword(kDescAt[which] + 8);
        FZ_CHECK(shipped::Dword(kDescAt[which] + 12) == kBehindDesc, "%s: the word after descriptor %d changed", name,
                 which);
    }
    void SetLength(int which, uint32_t length) override { shipped::PutDword(kDescAt[which] + 4, length); }
    void SetMode(int which, uint32_t mode) override { shipped::PutDword(kDescAt[which] + 8, mode); }
};

const std::vector<Build*>& builds = fz::builds<Build>;

// The descriptor that output reaches: the bound one, once it has a block.
Desc* Reached() {
    if (!m.bound) return nullptr;
    Desc* d = &m.d[m.desc];
    return d->slot >= 0 ? d : nullptr;
}

// Bound to a descriptor whose allocation failed.
bool BoundWithoutBlock() {
    return m.bound && m.d[m.desc].slot < 0;
}

// One character handed to Och, by the rules of the reference: stored, then
// counted. In ByteMode it is one byte, bits 0-7, stored only while the
// length is below the store limit. In CellMode it is a cell, the character
// (bits 0-7) and then the attribute (bits 8-15), stored at the length
// wherever both of its bytes lie inside the block. Either way each of its
// bytes counts while the length is below the count limit, so the length never
// passes it.
void StoreChar(Desc& d, fz::Held& b, uint32_t value) {
    uint32_t width = d.mode == ByteMode ? 1 : 2;
    bool stored = d.mode == ByteMode ? d.length < LIB_STORE_LIMIT : uint64_t{d.length} + 2 <= LIB_BLOCK_SIZE;
    if (stored) {
        for (uint32_t k = 0; k < width; k++) b.model[d.length + k] = static_cast<uint8_t>(value >> (8 * k));
        ledger.Touch(d.length, width);
    }
    for (uint32_t k = 0; k < width; k++)
        if (d.length < LIB_COUNT_LIMIT) d.length++;
}

void ModelOch(uint32_t value) {
    if (Desc* d = Reached()) StoreChar(*d, *fz::HeldSlot(d->slot), value);
}

// The characters of a text up to its zero byte, each with `high` in bits
// 8-31; numbers go out as plain characters, attribute 0.
void ModelChars(const char* chars, uint32_t high = 0) {
    Desc* d = Reached();
    if (d == nullptr) return;
    fz::Held& b = *fz::HeldSlot(d->slot);
    for (const char* c = chars; *c != 0; c++) StoreChar(*d, b, high | static_cast<uint8_t>(*c));
}

// The line end: CR LF in ByteMode; in CellMode blanks from the cell at the
// length (cell length div 2) to the start of the next row.
void ModelNew() {
    Desc* d = Reached();
    if (d == nullptr) return;
    if (d->mode == ByteMode) {
        ModelChars("\r\n");
        return;
    }
    fz::Held& b = *fz::HeldSlot(d->slot);
    uint32_t n = LIB_ROW_CELLS - (d->length / 2) % LIB_ROW_CELLS;
    for (uint32_t i = 0; i < n; i++) StoreChar(*d, b, ' ');
}

// Blanks until the length is the count limit.
void ModelFreshl() {
    Desc* d = Reached();
    if (d == nullptr) return;
    fz::Held& b = *fz::HeldSlot(d->slot);
    while (d->length < LIB_COUNT_LIMIT) StoreChar(*d, b, ' ');
}

// Clr and Clx when the bound descriptor has no block: whether the length
// goes to 0 and whether Clr still asks the bound window to repaint is left
// open; either is accepted, and nothing else.
void AcceptClearWithoutBlock(Build& b, bool repaint) {
    Desc& d = m.d[m.desc];
    uint64_t data;
    uint32_t length, mode;
    b.Read(m.desc, &data, &length, &mode);
    FZ_CHECK(length == d.length || length == 0, "%s: clear without a block: length %u, was %u", b.name, length,
             d.length);
    d.length = length;
    if (repaint && b.Calls().repaints.size() == m.repaints + 1) m.repaints++;
}

void CheckState(Build& b, uint8_t op) {
    const char* name = kOpNames[op];
    for (int i = 0; i < 2; i++) {
        uint64_t data;
        uint32_t length, mode;
        b.Read(i, &data, &length, &mode);
        uint64_t expected = b.BlockAddress(m.d[i].slot);
        FZ_CHECK(data == expected, "%s: after %s: descriptor %d data %#llx, expected %#llx", b.name, name, i,
                 static_cast<unsigned long long>(data), static_cast<unsigned long long>(expected));
        FZ_CHECK(length == m.d[i].length, "%s: after %s: descriptor %d length %u, expected %u", b.name, name, i,
                 length, m.d[i].length);
        FZ_CHECK(mode == m.d[i].mode, "%s: after %s: descriptor %d mode %08X, expected %08X", b.name, name, i, mode,
                 m.d[i].mode);
    }
    FZ_CHECK(b.Calls().repaints.size() == m.repaints, "%s: after %s: %zu repaint requests, expected %zu", b.name,
             name, b.Calls().repaints.size(), m.repaints);
    // In the bound block, the cell at the length besides what the model
    // stored to.
    Desc* d = Reached();
    fz::CheckBlock(b, name, d != nullptr ? d->slot : -1, LIB_BLOCK_SIZE, d != nullptr ? d->length : 0, 2);
}

void OutInitStep(const Step& s) {
    long slot;
    if (!ledger.Allocate(s.fail, &slot)) return;
    m.bound = true;
    m.desc = s.desc;
    m.window = s.value;
    m.d[s.desc].slot = slot;
    m.d[s.desc].length = 0;
    for (Build* b : builds) {
        if (s.fail) b->FailNextAlloc();
        b->OutInit(s.value, s.desc);
        fz::CheckAllocation(*b, "OutInit", 0, LIB_BLOCK_SIZE, slot);
    }
}

void ClearStep(const Step& s) {
    bool withoutBlock = BoundWithoutBlock();
    if (!withoutBlock) {
        if (Desc* d = Reached()) {
            d->length = 0;
            // A null window handle would ask for every window to be repainted.
            if (s.op == kClr && m.window != 0) m.repaints++;
        }
    }
    for (Build* b : builds) {
        size_t before = b->Calls().repaints.size();
        fz::CheckReturn(*b, kOpNames[s.op], b->Output(static_cast<Op>(s.op), s.value, {}), s.value);
        if (withoutBlock && b == builds.front()) AcceptClearWithoutBlock(*b, s.op == kClr);
        if (b->Calls().repaints.size() > before) {
            const fz::Repaint& r = b->Calls().repaints.back();
            FZ_CHECK(r.window == m.window && r.rect == 0 && r.erase != 0,
                     "%s: %s asked for window %#llx rect %#llx erase %d, expected window %#x, whole area, erased",
                     b->name, kOpNames[s.op], static_cast<unsigned long long>(r.window),
                     static_cast<unsigned long long>(r.rect), r.erase, m.window);
        }
        CheckState(*b, s.op);
    }
}

// The model takes the step first, then each build: what the model stored to
// is all that a build may store to.
void OutputStep(const Step& s) {
    Desc* d = Reached();
    fz::OnEachBuild<Build>(
        d != nullptr ? d->slot : -1,
        [&](Build& b) { fz::CheckReturn(b, kOpNames[s.op], b.Output(static_cast<Op>(s.op), s.value, s.text), s.value); },
        [&](Build& b) { CheckState(b, s.op); });
}

void Take(const Step& s) {
    char digits[16];
    switch (s.op) {
        case kOutInit:
            OutInitStep(s);
            break;
        case kOch:
            ModelOch(s.value);
            return OutputStep(s);
        case kOht:
        case kOhb:
        case kOhw:
        case kOhd:
            snprintf(digits, sizeof digits, "%0*X", 1 << (s.op - kOht),
                     s.op == kOhd ? s.value : s.value & ((1u << (4 << (s.op - kOht))) - 1));
            ModelChars(digits);
            if (s.op == kOhd) ModelOch(' ');
            return OutputStep(s);
        case kOin:
            snprintf(digits, sizeof digits, "%u ", s.value);
            ModelChars(digits);
            return OutputStep(s);
        case kSay:
            ModelChars(reinterpret_cast<const char*>(s.text.data()), s.value & ~0xFFu);
            return OutputStep(s);
        case kNew:
            ModelNew();
            return OutputStep(s);
        case kFreshl:
            ModelFreshl();
            return OutputStep(s);
        case kClr:
        case kClx:
            return ClearStep(s);
        case kSetLength:
            m.d[s.desc].length = s.value;
            for (Build* b : builds) b->SetLength(s.desc, s.value);
            break;
        case kSetMode:
            m.d[s.desc].mode = s.value;
            for (Build* b : builds) b->SetMode(s.desc, s.value);
            break;
        case kConstant: {
            static const char* const kNames[] = {"DllTest", "LibMain", "Wep"};
            uint32_t expected = s.which == kDllTest ? 12345678 : 1;
            for (Build* b : builds) {
                uint32_t got = b->Constant(static_cast<ConstantExport>(s.which), s.value, s.args[0], s.args[1]);
                fz::CheckReturn(*b, kNames[s.which], got, expected);
            }
            break;
        }
    }
    for (Build* b : builds) CheckState(*b, s.op);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    return fz::AddBuilds<Build, HostBuild, ShippedBuild>("lib.dll", argc, argv);
}

// Each input starts where a freshly loaded lib starts: nothing bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    m = Model{};
    return fz::RunInput<Build>(data, size, Take);
}

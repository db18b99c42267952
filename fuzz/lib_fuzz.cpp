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
// Input: a sequence of steps, each an opcode byte followed by its operands
// (see Step, and the tables in steps.h); a read past the end gives zeros.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib.h"
#include "shipped.h"
#include "sink.h"
#include "steps.h"
#include "support.h"

namespace {

// lib's limits, from the header that callers read.
constexpr uint32_t kBlockSize = LIB_BLOCK_SIZE;
constexpr uint32_t kStoreLimit = LIB_STORE_LIMIT;
constexpr uint32_t kCountLimit = LIB_COUNT_LIMIT;
constexpr uint32_t kRowCells = LIB_ROW_CELLS;
constexpr size_t kMaxAllocs = 32;  // per input, to bound its memory

#define LIST_OP(op, name) k##op,
#define LIST_NAME(op, name) name,
#define LIST_VALUE(value) value,

enum Op : uint8_t { LIB_STEPS(LIST_OP) kOpCount };
const char* const kOpNames[] = {LIB_STEPS(LIST_NAME)};

constexpr uint32_t kLengths[] = {LIB_LENGTHS(LIST_VALUE)};
constexpr size_t kLengthCount = sizeof kLengths / sizeof kLengths[0];
constexpr uint32_t kModes[] = {LIB_MODES(LIST_VALUE)};
constexpr size_t kModeCount = sizeof kModes / sizeof kModes[0];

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
    size_t allocs = 0;
    long blocks = 0;  // handed out in this input
    size_t repaints = 0;
    // Offsets that the model stored to during the current step.
    uint32_t touchedFrom = 0;
    uint32_t touchedTo = 0;
};

Model m;

// One build of lib as the steps reach it.
struct Build : fz::Build {
    virtual void BeginInput() = 0;
    virtual void OutInit(uint32_t window, int which) = 0;
    // An output export, Och to Clx, with the text for Say.
    virtual uint32_t Output(Op op, uint32_t value, const std::vector<uint8_t>& text) = 0;
    // DllTest(), LibMain(a, b, c) or Wep(a), by kind 0, 1 or 2.
    virtual uint32_t Probe(int kind, uint32_t a, uint32_t b, uint32_t c) = 0;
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
    uint32_t Probe(int kind, uint32_t a, uint32_t b, uint32_t c) override {
        if (kind == 0) return DllTest();
        if (kind == 1)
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
    shipped::Routine dllTest{"DllTest"}, libMain{"LibMain"}, wep{"Wep"};
    ShippedBuild() {
        for (int op = kOutInit; op <= kClx; op++) exports[op] = shipped::Routine(kOpNames[op]);
    }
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
    uint32_t Probe(int kind, uint32_t a, uint32_t b, uint32_t c) override {
        if (kind == 0) return shipped::Call(dllTest, {});
        if (kind == 1) return shipped::Call(libMain, {a, b, c});
        return shipped::Call(wep, {a});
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

// The host build first: where the model leaves a choice open, the host's
// choice is taken, and every other build must make the same.
std::vector<Build*> builds;

// The descriptor that output reaches: the bound one, once it has a block.
Desc* Target() {
    if (!m.bound) return nullptr;
    Desc* d = &m.d[m.desc];
    return d->slot >= 0 ? d : nullptr;
}

// Bound to a descriptor whose allocation failed.
bool BoundWithoutBlock() {
    return m.bound && m.d[m.desc].slot < 0;
}

void Touch(uint32_t at, uint32_t count) {
    if (m.touchedFrom == m.touchedTo) m.touchedFrom = m.touchedTo = at;
    m.touchedFrom = std::min(m.touchedFrom, at);
    m.touchedTo = std::max(m.touchedTo, at + count);
}

// Och's store on the bound descriptor `d`, whose block's copy is `b`.
void StoreChar(Desc* d, fz::Held& b, uint32_t value) {
    uint32_t length = d->length;
    if (d->mode == ByteMode) {
        if (length < kStoreLimit) {
            b.model[length] = static_cast<uint8_t>(value);
            Touch(length, 1);
        }
        if (length < kCountLimit) d->length = length + 1;
    } else {
        // A cell is stored only when both of its bytes lie inside the block.
        if (length <= kBlockSize - 2) {
            b.model[length] = static_cast<uint8_t>(value);
            b.model[length + 1] = static_cast<uint8_t>(value >> 8);
            Touch(length, 2);
        }
        if (length < kCountLimit) d->length = std::min(length + 2, kCountLimit);
    }
}

void ModelOch(uint32_t value) {
    if (Desc* d = Target()) StoreChar(d, *fz::HeldSlot(d->slot), value);
}

// The characters of a text up to its zero byte, each with `high` in bits
// 8-31; numbers go out as plain characters, attribute 0.
void ModelChars(const char* chars, uint32_t high = 0) {
    Desc* d = Target();
    if (d == nullptr) return;
    fz::Held& b = *fz::HeldSlot(d->slot);
    for (const char* c = chars; *c != 0; c++) StoreChar(d, b, high | static_cast<uint8_t>(*c));
}

void ModelHex(uint32_t value, int digits) {
    char s[16];
    snprintf(s, sizeof s, "%0*X", digits, digits == 8 ? value : value & ((1u << (4 * digits)) - 1));
    ModelChars(s);
}

void ModelNew() {
    Desc* d = Target();
    if (d == nullptr) return;
    if (d->mode == ByteMode) {
        ModelChars("\r\n");
        return;
    }
    fz::Held& b = *fz::HeldSlot(d->slot);
    uint32_t n = kRowCells - (d->length / 2) % kRowCells;
    for (uint32_t i = 0; i < n; i++) StoreChar(d, b, ' ');
}

// Och(' ') until the count limit, in one go: it takes thousands of
// characters, and the model's per-character work would take most of the
// input's time. Below the limit a cell always fits in the block.
void ModelFreshl() {
    Desc* d = Target();
    if (d == nullptr || d->length >= kCountLimit) return;
    fz::Held& b = *fz::HeldSlot(d->slot);
    uint32_t from = d->length;
    uint32_t to = from;
    if (d->mode == ByteMode) {
        if (to < kStoreLimit) to = kStoreLimit;
        memset(b.model.data() + from, ' ', to - from);
    } else {
        // Blank cells, character 32 and attribute 0, from `from` on.
        static const std::vector<uint8_t> blanks = [] {
            std::vector<uint8_t> v(kCountLimit + 2, 0);
            for (size_t i = 0; i < v.size(); i += 2) v[i] = ' ';
            return v;
        }();
        to = from + (kCountLimit - from + 1) / 2 * 2;
        memcpy(b.model.data() + from, blanks.data(), to - from);
    }
    if (to > from) Touch(from, to - from);
    d->length = kCountLimit;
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
    const fz::Platform& p = b.Calls();
    FZ_CHECK(p.allocs.size() == m.allocs, "%s: after %s: %zu allocations, expected %zu", b.name, name,
             p.allocs.size(), m.allocs);
    FZ_CHECK(p.repaints.size() == m.repaints, "%s: after %s: %zu repaint requests, expected %zu", b.name, name,
             p.repaints.size(), m.repaints);
    // What the step could have changed: in the bound block whatever the model
    // stored to (all that was open to lib) and the cell at the length, widened
    // on both sides, and its guards. Every block's guards are checked once
    // the input is done.
    if (Desc* d = Target()) {
        auto [from, to] = fz::StepRange(kBlockSize, d->length, 2, m.touchedFrom, m.touchedTo);
        char after[96];
        snprintf(after, sizeof after, "%s: after %s", b.name, name);
        b.CompareBlock(after, d->slot, fz::HeldSlot(d->slot)->model.data(), from, to);
    }
}

void CheckReturn(Build& b, uint8_t op, uint32_t got, uint32_t expected) {
    FZ_CHECK(got == expected, "%s: %s returned %08X, expected %08X", b.name, kOpNames[op], got, expected);
}

void OutInitStep(fz::Reader& in) {
    uint8_t bits = in.U8();
    int which = bits & 1;
    bool fail = (bits & 6) == 6;
    uint32_t window = in.U32();
    if (m.allocs == kMaxAllocs) return;
    m.allocs++;
    m.bound = true;
    m.desc = which;
    m.window = window;
    m.d[which].slot = fail ? -1 : m.blocks++;
    m.d[which].length = 0;
    for (Build* b : builds) {
        if (fail) b->FailNextAlloc();
        b->OutInit(window, which);
        const fz::Platform& p = b->Calls();
        FZ_CHECK(p.allocs.size() == m.allocs, "%s: OutInit made %zu allocations in all, expected %zu", b->name,
                 p.allocs.size(), m.allocs);
        const fz::Alloc& a = p.allocs.back();
        FZ_CHECK(a.flags == 0 && a.size == kBlockSize, "%s: OutInit asked for flags %u, %zu bytes", b->name, a.flags,
                 a.size);
        FZ_CHECK(a.slot == m.d[which].slot, "%s: OutInit's allocation gave block %ld, expected %ld", b->name, a.slot,
                 m.d[which].slot);
    }
}

void ClearStep(uint8_t op, uint32_t value) {
    bool withoutBlock = BoundWithoutBlock();
    if (!withoutBlock) {
        if (Desc* d = Target()) {
            d->length = 0;
            // A null window handle would ask for every window to be repainted.
            if (op == kClr && m.window != 0) m.repaints++;
        }
    }
    for (Build* b : builds) {
        size_t before = b->Calls().repaints.size();
        CheckReturn(*b, op, b->Output(static_cast<Op>(op), value, {}), value);
        if (withoutBlock && b == builds.front()) AcceptClearWithoutBlock(*b, op == kClr);
        if (b->Calls().repaints.size() > before) {
            const fz::Repaint& r = b->Calls().repaints.back();
            FZ_CHECK(r.window == m.window && r.rect == 0 && r.erase != 0,
                     "%s: %s asked for window %#llx rect %#llx erase %d, expected window %#x, whole area, erased",
                     b->name, kOpNames[op], static_cast<unsigned long long>(r.window),
                     static_cast<unsigned long long>(r.rect), r.erase, m.window);
        }
        b->Close();
        CheckState(*b, op);
    }
}

// Each output step runs the model first, then each build: what the model
// stored to in this step is all that the build may store to.
void OutputStep(Op op, uint32_t value, const std::vector<uint8_t>& text = {}) {
    for (Build* b : builds) {
        if (Desc* d = Target()) b->Open(d->slot, m.touchedFrom, m.touchedTo);
        CheckReturn(*b, op, b->Output(op, value, text), value);
        b->Close();
        CheckState(*b, op);
    }
}

void Step(fz::Reader& in) {
    uint8_t op = in.U8() % kOpCount;
    m.touchedFrom = m.touchedTo = 0;
    switch (op) {
        case kOutInit:
            OutInitStep(in);
            break;
        case kOch: {
            uint32_t v = in.U32();
            ModelOch(v);
            return OutputStep(kOch, v);
        }
        case kOht:
        case kOhb:
        case kOhw: {
            uint32_t v = in.U32();
            ModelHex(v, op == kOht ? 1 : op == kOhb ? 2 : 4);
            return OutputStep(static_cast<Op>(op), v);
        }
        case kOhd: {
            uint32_t v = in.U32();
            ModelHex(v, 8);
            ModelOch(' ');
            return OutputStep(kOhd, v);
        }
        case kOin: {
            uint32_t v = in.U32();
            char s[16];
            snprintf(s, sizeof s, "%u ", v);
            ModelChars(s);
            return OutputStep(kOin, v);
        }
        case kSay: {
            uint32_t v = in.U32();
            std::vector<uint8_t> text = in.Text();
            ModelChars(reinterpret_cast<const char*>(text.data()), v & ~0xFFu);
            return OutputStep(kSay, v, text);
        }
        case kNew: {
            uint32_t v = in.U32();
            ModelNew();
            return OutputStep(kNew, v);
        }
        case kFreshl: {
            uint32_t v = in.U32();
            ModelFreshl();
            return OutputStep(kFreshl, v);
        }
        case kClr:
        case kClx:
            return ClearStep(op, in.U32());
        case kSetLength: {
            uint8_t bits = in.U8();
            size_t pick = bits >> 1;
            uint32_t length = pick < kLengthCount ? kLengths[pick] : in.U32();
            m.d[bits & 1].length = length;
            for (Build* b : builds) b->SetLength(bits & 1, length);
            break;
        }
        case kSetMode: {
            uint8_t bits = in.U8();
            uint32_t pick = (bits >> 1) % (kModeCount + 1);
            uint32_t mode = pick < kModeCount ? kModes[pick] : in.U32();
            m.d[bits & 1].mode = mode;
            for (Build* b : builds) b->SetMode(bits & 1, mode);
            break;
        }
        case kProbe: {
            int kind = in.U8() % 3;
            uint32_t a = 0, b = 0, c = 0;
            if (kind == 1) {
                a = in.U32();
                b = in.U32();
                c = in.U32();
            } else if (kind == 2) {
                a = in.U32();
            }
            static const char* const kProbes[] = {"DllTest", "LibMain", "Wep"};
            for (Build* build : builds) {
                uint32_t got = build->Probe(kind, a, b, c);
                uint32_t expected = kind == 0 ? 12345678 : 1;
                FZ_CHECK(got == expected, "%s: %s answered %u, expected %u", build->name, kProbes[kind], got,
                         expected);
            }
            break;
        }
    }
    for (Build* b : builds) CheckState(*b, op);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    shipped::AddBuilds<HostBuild, ShippedBuild>(builds, "lib.dll", argc, argv);
    return 0;
}

// Each input starts where a freshly loaded lib starts: nothing bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    m = Model{};
    shipped::RunInput(builds, data, size, Step);
    return 0;
}

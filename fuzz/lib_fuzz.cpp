// Drives lib through arbitrary sequences of its exports, caller-written
// lengths and modes, rebinding between two descriptors and calls made before
// OutInit. After every step a model of lib's promises is held against what
// happened: both descriptors' fields, the bytes of the bound block that the
// step stored to (lib may store nowhere else: support.h), the value handed
// back, the allocations and repaint requests, and the guard bytes around the
// block.
//
// Input: a sequence of steps, each an opcode byte followed by its operands
// (see Step, and the tables in steps.h); a read past the end gives zeros.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "lib.h"
#include "sink.h"
#include "steps.h"
#include "support.h"

namespace {

constexpr uint32_t kBlockSize = 0x10000;
constexpr uint32_t kStoreLimit = 2000;
constexpr uint32_t kCountLimit = 6144;
constexpr uint32_t kRowCells = 80;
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

// What lib has promised so far.
struct Model {
    bool bound = false;
    int desc = 0;  // the bound descriptor
    void* window = nullptr;
    OutDesc d[2] = {};
    fz::Held* blocks[2] = {};  // each descriptor's block and its copy, once it has one
    size_t allocs = 0;
    size_t repaints = 0;
    // Offsets that the model stored to during the current step.
    uint32_t touchedFrom = 0;
    uint32_t touchedTo = 0;
};

Model m;
OutDesc real[2];

// The descriptor that output reaches: the bound one, once it has a block.
OutDesc* Target() {
    if (!m.bound) return nullptr;
    OutDesc* d = &m.d[m.desc];
    return d->data != nullptr ? d : nullptr;
}

// Bound to a descriptor whose allocation failed.
bool BoundWithoutBlock() {
    return m.bound && m.d[m.desc].data == nullptr;
}

void Touch(uint32_t at, uint32_t count) {
    if (m.touchedFrom == m.touchedTo) m.touchedFrom = m.touchedTo = at;
    m.touchedFrom = std::min(m.touchedFrom, at);
    m.touchedTo = std::max(m.touchedTo, at + count);
}

// Och's store on the bound descriptor `d`, whose block and copy are `b`.
void StoreChar(OutDesc* d, fz::Held& b, uint32_t value) {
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
    if (OutDesc* d = Target()) StoreChar(d, *m.blocks[m.desc], value);
}

// The characters of a text up to its zero byte, each with `high` in bits
// 8-31; numbers go out as plain characters, attribute 0.
void ModelChars(const char* chars, uint32_t high = 0) {
    OutDesc* d = Target();
    if (d == nullptr) return;
    fz::Held& b = *m.blocks[m.desc];
    for (const char* c = chars; *c != 0; c++) StoreChar(d, b, high | static_cast<uint8_t>(*c));
}

void ModelHex(uint32_t value, int digits) {
    char s[16];
    snprintf(s, sizeof s, "%0*X", digits, digits == 8 ? value : value & ((1u << (4 * digits)) - 1));
    ModelChars(s);
}

void ModelNew() {
    OutDesc* d = Target();
    if (d == nullptr) return;
    if (d->mode == ByteMode) {
        ModelChars("\r\n");
        return;
    }
    fz::Held& b = *m.blocks[m.desc];
    uint32_t n = kRowCells - (d->length / 2) % kRowCells;
    for (uint32_t i = 0; i < n; i++) StoreChar(d, b, ' ');
}

// Och(' ') until the count limit, in one go: it takes thousands of
// characters, and the model's per-character work would take most of the
// input's time. Below the limit a cell always fits in the block.
void ModelFreshl() {
    OutDesc* d = Target();
    if (d == nullptr || d->length >= kCountLimit) return;
    fz::Held& b = *m.blocks[m.desc];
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

const char* OpName(uint8_t op) {
    return kOpNames[op];
}

// Clr and Clx when the bound descriptor has no block: whether the length
// goes to 0 and whether Clr still asks the bound window to repaint is left
// open; either is accepted, and nothing else.
void AcceptClearWithoutBlock(bool repaint) {
    OutDesc& d = m.d[m.desc];
    uint32_t length = real[m.desc].length;
    FZ_CHECK(length == d.length || length == 0, "clear without a block: length %u, was %u", length, d.length);
    d.length = length;
    if (repaint && fz::platform.repaints.size() == m.repaints + 1) m.repaints++;
}

void CheckState(uint8_t op) {
    const char* name = OpName(op);
    for (int i = 0; i < 2; i++) {
        FZ_CHECK(real[i].data == m.d[i].data, "after %s: descriptor %d data %p, expected %p", name, i,
                 static_cast<void*>(real[i].data), static_cast<void*>(m.d[i].data));
        FZ_CHECK(real[i].length == m.d[i].length, "after %s: descriptor %d length %u, expected %u", name, i,
                 real[i].length, m.d[i].length);
        FZ_CHECK(real[i].mode == m.d[i].mode, "after %s: descriptor %d mode %08X, expected %08X", name, i,
                 real[i].mode, m.d[i].mode);
    }
    FZ_CHECK(fz::platform.allocs.size() == m.allocs, "after %s: %zu allocations, expected %zu", name,
             fz::platform.allocs.size(), m.allocs);
    FZ_CHECK(fz::platform.repaints.size() == m.repaints, "after %s: %zu repaint requests, expected %zu", name,
             fz::platform.repaints.size(), m.repaints);
    // What the step could have changed: in the bound block whatever the model
    // stored to (all that was open to lib) and the cell at the length, widened
    // on both sides, and its guards. Every block's guards are checked once
    // the input is done.
    if (OutDesc* d = Target()) {
        fz::CheckGuardsOf(*m.blocks[m.desc]);
        fz::CompareStep(name, d->data, m.blocks[m.desc]->model.data(), kBlockSize, d->length, 2, m.touchedFrom,
                        m.touchedTo);
    }
}

void CheckReturn(uint8_t op, uint32_t got, uint32_t expected) {
    FZ_CHECK(got == expected, "%s returned %08X, expected %08X", OpName(op), got, expected);
}

void OutInitStep(fz::Reader& in) {
    uint8_t b = in.U8();
    int which = b & 1;
    bool fail = (b & 6) == 6;
    void* window = reinterpret_cast<void*>(static_cast<uintptr_t>(in.U32()));
    if (m.allocs == kMaxAllocs) return;
    fz::platform.failNextAlloc = fail;
    CheckReturn(kOutInit, OutInit(window, &real[which]), 0);

    m.allocs++;
    FZ_CHECK(fz::platform.allocs.size() == m.allocs, "OutInit made %zu allocations in all, expected %zu",
             fz::platform.allocs.size(), m.allocs);
    const fz::Alloc& a = fz::platform.allocs.back();
    FZ_CHECK(a.flags == 0 && a.size == kBlockSize, "OutInit asked for flags %u, %zu bytes", a.flags, a.size);
    m.bound = true;
    m.desc = which;
    m.window = window;
    m.d[which].data = a.block;
    m.blocks[which] = a.block != nullptr ? fz::HeldAt(a.block) : nullptr;
    FZ_CHECK(a.block == nullptr || m.blocks[which] != nullptr, "OutInit's block is none that GlobalAlloc gave");
    m.d[which].length = 0;
}

void ClearStep(uint8_t op, uint32_t value) {
    bool withoutBlock = BoundWithoutBlock();
    size_t before = fz::platform.repaints.size();
    CheckReturn(op, op == kClr ? Clr(value) : Clx(value), value);
    if (withoutBlock) {
        AcceptClearWithoutBlock(op == kClr);
    } else if (OutDesc* d = Target()) {
        d->length = 0;
        // A null window handle would ask for every window to be repainted.
        if (op == kClr && m.window != nullptr) m.repaints++;
    }
    if (fz::platform.repaints.size() > before) {
        const fz::Repaint& r = fz::platform.repaints.back();
        FZ_CHECK(r.window == m.window && r.rect == nullptr && r.erase != 0,
                 "%s asked for window %p rect %p erase %d, expected window %p, whole area, erased", OpName(op),
                 r.window, r.rect, r.erase, m.window);
    }
}

// Opens what the model stored to in this step for lib's stores, before lib
// runs the step: it may store there and nowhere else.
void Open() {
    if (Target() != nullptr) fz::OpenForStep(m.blocks[m.desc], m.touchedFrom, m.touchedTo);
}

// Each output step runs the model first, then lib.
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
            Open();
            CheckReturn(op, Och(v), v);
            break;
        }
        case kOht:
        case kOhb:
        case kOhw: {
            uint32_t v = in.U32();
            ModelHex(v, op == kOht ? 1 : op == kOhb ? 2 : 4);
            Open();
            uint32_t got = op == kOht ? Oht(v) : op == kOhb ? Ohb(v) : Ohw(v);
            CheckReturn(op, got, v);
            break;
        }
        case kOhd: {
            uint32_t v = in.U32();
            ModelHex(v, 8);
            ModelOch(' ');
            Open();
            CheckReturn(op, Ohd(v), v);
            break;
        }
        case kOin: {
            uint32_t v = in.U32();
            char s[16];
            snprintf(s, sizeof s, "%u ", v);
            ModelChars(s);
            Open();
            CheckReturn(op, Oin(v), v);
            break;
        }
        case kSay: {
            uint32_t v = in.U32();
            fz::Exact text(in.Text());
            ModelChars(text.text(), v & ~0xFFu);
            Open();
            CheckReturn(op, Say(v, text.text()), v);
            break;
        }
        case kNew: {
            uint32_t v = in.U32();
            ModelNew();
            Open();
            CheckReturn(op, New(v), v);
            break;
        }
        case kFreshl: {
            uint32_t v = in.U32();
            ModelFreshl();
            Open();
            CheckReturn(op, Freshl(v), v);
            break;
        }
        case kClr:
        case kClx:
            ClearStep(op, in.U32());
            break;
        case kSetLength: {
            uint8_t b = in.U8();
            size_t pick = b >> 1;
            uint32_t length = pick < kLengthCount ? kLengths[pick] : in.U32();
            real[b & 1].length = length;
            m.d[b & 1].length = length;
            break;
        }
        case kSetMode: {
            uint8_t b = in.U8();
            uint32_t pick = (b >> 1) % (kModeCount + 1);
            uint32_t mode = pick < kModeCount ? kModes[pick] : in.U32();
            real[b & 1].mode = mode;
            m.d[b & 1].mode = mode;
            break;
        }
        case kProbe: {
            uint8_t b = in.U8() % 3;
            if (b == 0) {
                FZ_CHECK(DllTest() == 12345678, "DllTest answered otherwise");
            } else if (b == 1) {
                void* instance = reinterpret_cast<void*>(static_cast<uintptr_t>(in.U32()));
                uint32_t reason = in.U32();
                void* reserved = reinterpret_cast<void*>(static_cast<uintptr_t>(in.U32()));
                FZ_CHECK(LibMain(instance, reason, reserved) == 1, "LibMain did not answer 1");
            } else {
                FZ_CHECK(Wep(in.U32()) == 1, "Wep did not answer 1");
            }
            break;
        }
    }
    fz::CloseStep();
    CheckState(op);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input starts where a freshly loaded lib starts: nothing bound.
    // Output reaches the block and the window only through the bound
    // descriptor, and OutInit records all three together, so unbinding is
    // the whole reset.
    boundDesc = nullptr;
    fz::BeginInput();
    m = Model{};
    real[0] = real[1] = OutDesc{};
    fz::Reader in{data, size};
    while (in.More()) Step(in);
    // Every block, the bound one and those left behind at a rebinding, which
    // output no longer reaches.
    fz::EndInput();
    return 0;
}

// Drives the runtime's output buffer through arbitrary sequences of its
// appending, formatting, text and display routines, with texts and counts
// from the fuzzer and lengths set directly near the capacity. After every step
// a model of the buffer is held against what happened: both records, the
// bytes of the block that the step stored to (the runtime may store nowhere
// else: support.h), the value handed back, the allocations, each message box
// shown, and the guard bytes around the block.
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

// What the runtime has promised so far.
struct Model {
    MemBlock block = {};
    uint8_t* data = nullptr;
    uint32_t length = 0;
    fz::Held* held = nullptr;  // the block at data and its copy
    size_t allocs = 0;
    size_t boxes = 0;
    // Offsets that the model stored to during the current step.
    uint32_t touchedFrom = 0;
    uint32_t touchedTo = 0;
};

Model m;

// The block at `address`, with the model's copy of it.
fz::Held& BlockAt(uint8_t* address) {
    fz::Held* h = fz::HeldAt(address);
    if (h == nullptr) fz::Fail("buffer data %p is no block that the runtime obtained", static_cast<void*>(address));
    return *h;
}

void Touch(uint32_t at) {
    if (m.touchedFrom == m.touchedTo) m.touchedFrom = m.touchedTo = at;
    m.touchedFrom = std::min(m.touchedFrom, at);
    m.touchedTo = std::max(m.touchedTo, at + 1);
}

// A byte that does not fit is dropped, and so is every byte without a block.
void ModelPut(uint8_t c) {
    if (m.data == nullptr || m.length >= kCapacity) return;
    m.held->model[m.length] = c;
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

const char* OpName(uint8_t op) {
    return kOpNames[op];
}

void CheckState(uint8_t op) {
    const char* name = OpName(op);
    FZ_CHECK(OutBlock.block == m.block.block && OutBlock.size == m.block.size,
             "after %s: MemBlock %p/%u, expected %p/%u", name, static_cast<void*>(OutBlock.block), OutBlock.size,
             static_cast<void*>(m.block.block), m.block.size);
    FZ_CHECK(OutBuf.data == m.data, "after %s: data %p, expected %p", name, static_cast<void*>(OutBuf.data),
             static_cast<void*>(m.data));
    FZ_CHECK(OutBuf.length == m.length, "after %s: length %u, expected %u", name, OutBuf.length, m.length);
    FZ_CHECK(fz::platform.allocs.size() == m.allocs, "after %s: %zu allocations, expected %zu", name,
             fz::platform.allocs.size(), m.allocs);
    FZ_CHECK(fz::platform.boxes.size() == m.boxes, "after %s: %zu boxes, expected %zu", name,
             fz::platform.boxes.size(), m.boxes);
    // What the step could have changed: the guards of the buffer's block, and
    // in it whatever the model stored to (all that was open to the runtime)
    // and the byte at the length, widened on both sides.
    if (m.held != nullptr) fz::CheckGuardsOf(*m.held);
    if (m.data != nullptr)
        fz::CompareStep(name, m.data, m.held->model.data(), kCapacity, m.length, 1, m.touchedFrom, m.touchedTo);
}

void CheckReturn(uint8_t op, uint32_t got, uint32_t expected) {
    FZ_CHECK(got == expected, "%s returned %08X, expected %08X", OpName(op), got, expected);
}

void InitStep(fz::Reader& in) {
    bool fail = (in.U8() & 3) == 3;
    if (m.allocs == kMaxAllocs) return;
    fz::platform.failNextAlloc = fail;
    InitOutput();
    m.allocs++;
    FZ_CHECK(fz::platform.allocs.size() == m.allocs, "InitOutput made %zu allocations in all, expected %zu",
             fz::platform.allocs.size(), m.allocs);
    const fz::Alloc& a = fz::platform.allocs.back();
    FZ_CHECK(a.flags == GMEM_FIXED && a.size == kCapacity, "InitOutput asked for flags %u, %zu bytes", a.flags,
             a.size);
    m.block = MemBlock{a.block, kCapacity};
    m.data = a.block;
    m.held = a.block != nullptr ? fz::HeldAt(a.block) : nullptr;
    FZ_CHECK(a.block == nullptr || m.held != nullptr, "InitOutput's block is none that GlobalAlloc gave");
    m.length = 0;
}

// Opens what the model stored to in this step for the runtime's stores,
// before the runtime runs the step: it may store there and nowhere else.
void Open() {
    fz::OpenForStep(m.held, m.touchedFrom, m.touchedTo);
}

// The box shows the block up to its first zero byte, and at most
// OUTPUT_SHOWN_LIMIT bytes: the runtime stands a zero byte there while the box
// is up and puts back what it covered, so the block ends the step as the
// appended zero byte left it (dropped on a full buffer, as any byte).
void ShowStep(fz::Reader& in) {
    std::vector<uint8_t> captionBytes = in.Text();
    fz::Exact caption(captionBytes);
    ModelPut(0);
    std::string expected;
    if (m.block.block != nullptr) {
        fz::Held& b = BlockAt(m.block.block);
        const char* text = reinterpret_cast<const char*>(b.model.data());
        expected.assign(text, strnlen(text, OUTPUT_SHOWN_LIMIT));
        Touch(OUTPUT_SHOWN_LIMIT);
    }
    Open();
    ShowOutput(caption.text());

    m.boxes++;
    FZ_CHECK(fz::platform.boxes.size() == m.boxes, "ShowOutput showed %zu boxes in all, expected %zu",
             fz::platform.boxes.size(), m.boxes);
    const fz::Box& box = fz::platform.boxes.back();
    FZ_CHECK(box.terminated, "ShowOutput handed over a text that does not end inside the block");
    FZ_CHECK(box.owner == nullptr && box.type == MB_OK, "ShowOutput box with owner %p, type %u", box.owner,
             box.type);
    FZ_CHECK(box.caption == caption.text(), "ShowOutput caption differs");
    if (m.block.block != nullptr)
        FZ_CHECK(box.address == reinterpret_cast<const char*>(m.block.block), "ShowOutput text is not the block");
    FZ_CHECK(box.text == expected, "ShowOutput showed %zu bytes, expected %zu", box.text.size(), expected.size());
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
    fz::Exact text(chars);
    for (int32_t i = 0; i < count && !IsControl(text.bytes[i]); i++) ModelPut(text.bytes[i]);
    Open();
    PutCounted(text.text(), count);
}

void PrefixedStep(fz::Reader& in) {
    uint8_t n = in.U8();
    std::vector<uint8_t> chars = in.Bytes(in.U8());
    bool ends = false;
    for (uint8_t c : chars) ends = ends || IsControl(c);
    if (n > chars.size() && !ends) chars.push_back(in.U8() & 31);
    chars.insert(chars.begin(), n);
    fz::Exact text(chars);
    for (uint32_t i = 1; i <= n && !IsControl(text.bytes[i]); i++) ModelPut(text.bytes[i]);
    Open();
    PutLengthPrefixed(text.bytes);
}

// A single TAB is dropped, the byte after it taken as it comes; any other
// control byte, or a TAB right after a TAB, ends the line.
void LineStep(fz::Reader& in) {
    fz::Exact text(in.Text());
    for (const uint8_t* p = text.bytes;;) {
        uint8_t c = *p++;
        if (c == '\t') c = *p++;
        if (IsControl(c)) break;
        ModelPut(c);
    }
    Open();
    PutLine(text.text());
}

// Each output step runs the model first, then the runtime.
void Step(fz::Reader& in) {
    uint8_t op = in.U8() % kOpCount;
    m.touchedFrom = m.touchedTo = 0;
    switch (op) {
        case kInit:
            InitStep(in);
            break;
        case kPutChar: {
            uint32_t v = in.U32();
            ModelPut(static_cast<uint8_t>(v));
            Open();
            CheckReturn(op, PutChar(v), v);
            break;
        }
        case kPutSpace:
            ModelPut(' ');
            Open();
            PutSpace();
            break;
        case kHexDigit:
        case kHexByte:
        case kHexWord: {
            uint32_t v = in.U32();
            ModelHex(v, op == kHexDigit ? 1 : op == kHexByte ? 2 : 4);
            Open();
            uint32_t got = op == kHexDigit ? PutHexDigit(v) : op == kHexByte ? PutHexByte(v) : PutHexWord(v);
            CheckReturn(op, got, v);
            break;
        }
        case kHexDword: {
            uint32_t v = in.U32();
            ModelHex(v, 8);
            ModelPut(' ');
            Open();
            CheckReturn(op, PutHexDword(v), v);
            break;
        }
        case kDecimal: {
            uint32_t v = in.U32();
            char s[16];
            snprintf(s, sizeof s, "%u ", v);
            ModelChars(s);
            Open();
            CheckReturn(op, PutDecimal(v), v);
            break;
        }
        case kNewline:
            ModelChars("\r\n");
            Open();
            PutNewline();
            break;
        case kClear:
            // Blanks from the first byte to the last, and the length 0.
            m.length = 0;
            if (m.data != nullptr) {
                memset(m.held->model.data(), ' ', kCapacity);
                Touch(0);
                Touch(kCapacity - 1);
            }
            Open();
            ClearOutput(&OutBuf);
            break;
        case kText:
        case kText2: {
            fz::Exact text(in.Text());
            ModelChars(text.text());
            Open();
            if (op == kText) {
                PutText(text.text());
            } else {
                PutText2(text.text());
            }
            break;
        }
        case kCounted:
            CountedStep(in);
            break;
        case kPrefixed:
            PrefixedStep(in);
            break;
        case kLine:
            LineStep(in);
            break;
        case kShow:
            ShowStep(in);
            break;
        case kSetLength: {
            // The program reaches OutBuf by name. Past the capacity nothing
            // more is stored, and a show still ends its text in the block.
            uint8_t pick = in.U8();
            uint32_t length = pick % 2 == 0   ? kLengths[(pick / 2) % (sizeof kLengths / sizeof kLengths[0])]
                              : pick % 4 == 1 ? in.U32() % (kCapacity + 1)
                                              : in.U32();
            OutBuf.length = length;
            m.length = length;
            break;
        }
    }
    fz::CloseStep();
    CheckState(op);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Program start: both records zero, no block.
    OutBlock = MemBlock{};
    OutBuf = {};
    fz::BeginInput();
    m = Model{};
    fz::Reader in{data, size};
    while (in.More()) Step(in);
    // Every block, the current one and those left behind by a further
    // InitOutput.
    fz::EndInput();
    return 0;
}

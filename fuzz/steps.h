// The steps of both fuzz targets, as the targets read them from an input and
// seeds.cpp writes them into the seed corpora: each target's opcodes, the
// tables that its operands pick from, and one function that codes each
// step's operands (coding.h) for both.
#pragma once
#include <cstdint>
#include <vector>

#include "coding.h"
#include "lib.h"

namespace fz {

// fuzz_lib: the opcode of each step, with the name that failures report.
#define LIB_STEPS(X)          \
    X(OutInit, "OutInit")     \
    X(Och, "Och")             \
    X(Oht, "Oht")             \
    X(Ohb, "Ohb")             \
    X(Ohw, "Ohw")             \
    X(Ohd, "Ohd")             \
    X(Oin, "Oin")             \
    X(Say, "Say")             \
    X(New, "New")             \
    X(Freshl, "Freshl")       \
    X(Clr, "Clr")             \
    X(Clx, "Clx")             \
    X(SetLength, "set length") \
    X(SetMode, "set mode")    \
    X(Constant, "DllTest, LibMain or Wep")

// Lengths a caller might write: the limits of both modes, odd cells, the end
// of the block, and the top of the unsigned range.
#define LIB_LENGTHS(X)        \
    X(0)                      \
    X(1)                      \
    X(5)                      \
    X(2 * LIB_ROW_CELLS - 2)  \
    X(2 * LIB_ROW_CELLS - 1)  \
    X(2 * LIB_ROW_CELLS)      \
    X(2 * LIB_ROW_CELLS + 1)  \
    X(LIB_STORE_LIMIT - 2)    \
    X(LIB_STORE_LIMIT - 1)    \
    X(LIB_STORE_LIMIT)        \
    X(LIB_STORE_LIMIT + 1)    \
    X(LIB_COUNT_LIMIT - 64)   \
    X(LIB_COUNT_LIMIT - 2)    \
    X(LIB_COUNT_LIMIT - 1)    \
    X(LIB_COUNT_LIMIT)        \
    X(LIB_COUNT_LIMIT + 1)    \
    X(LIB_COUNT_LIMIT + 2)    \
    X(LIB_BLOCK_SIZE - 3)     \
    X(LIB_BLOCK_SIZE - 2)     \
    X(LIB_BLOCK_SIZE - 1)     \
    X(LIB_BLOCK_SIZE)         \
    X(LIB_BLOCK_SIZE + 1)     \
    X(0x7FFFFFFF)             \
    X(0x80000000)             \
    X(0xFFFFFFFE)             \
    X(0xFFFFFFFF)

// Modes a caller might write: ByteMode (all bits set), then others that are
// all CellMode.
#define LIB_MODES(X) \
    X(0xFFFFFFFF)    \
    X(0)             \
    X(1)             \
    X(0xFFFFFFFE)

namespace lib {

enum Op : uint8_t { LIB_STEPS(FZ_OP) kOpCount };
constexpr const char* kOpNames[] = {LIB_STEPS(FZ_NAME)};
constexpr uint32_t kLengths[] = {LIB_LENGTHS(FZ_VALUE)};
constexpr size_t kLengthCount = sizeof kLengths / sizeof kLengths[0];
constexpr uint32_t kModes[] = {LIB_MODES(FZ_VALUE)};
constexpr size_t kModeCount = sizeof kModes / sizeof kModes[0];

// The constant exports that the Constant step calls, by `which`.
enum ConstantExport : uint8_t { kDllTest, kLibMain, kWep, kConstantCount };

// One step and its operands; each field is used by the steps named.
struct Step {
    uint8_t op = kOutInit;
    uint8_t desc = 0;  // OutInit, SetLength, SetMode: descriptor 0 or 1
    bool fail = false;  // OutInit: its allocation gives 0
    // OutInit: the window; Och to Clx: the output value; SetLength: the
    // length; SetMode: the mode; Constant: LibMain's or Wep's arguments.
    uint32_t value = 0;
    uint8_t which = kDllTest;  // Constant: the export
    uint32_t args[2] = {};     // Constant: LibMain's second and third arguments
    std::vector<uint8_t> text;  // Say: up to and including its zero byte
};

// Reads or writes one step, as coding.h describes.
template <typename Coder>
void Code(Coder& io, Step& s) {
    io.U8(s.op);
    s.op %= kOpCount;
    switch (s.op) {
        case kOutInit: {
            uint8_t bits = s.desc | (s.fail ? 6 : 0);
            io.U8(bits);
            s.desc = bits & 1;
            s.fail = (bits & 6) == 6;
            io.U32(s.value);
            break;
        }
        case kSay:
            io.U32(s.value);
            io.Text(s.text);
            break;
        case kSetLength: {
            // A length of the table by its index, any other after it.
            uint8_t bits = static_cast<uint8_t>(s.desc | IndexOf(kLengths, s.value) << 1);
            io.U8(bits);
            s.desc = bits & 1;
            if (size_t pick = bits >> 1; pick < kLengthCount)
                s.value = kLengths[pick];
            else
                io.U32(s.value);
            break;
        }
        case kSetMode: {
            uint8_t bits = static_cast<uint8_t>(s.desc | IndexOf(kModes, s.value) << 1);
            io.U8(bits);
            s.desc = bits & 1;
            if (size_t pick = (bits >> 1) % (kModeCount + 1); pick < kModeCount)
                s.value = kModes[pick];
            else
                io.U32(s.value);
            break;
        }
        case kConstant:
            io.U8(s.which);
            s.which %= kConstantCount;
            if (s.which != kDllTest) io.U32(s.value);
            if (s.which == kLibMain) {
                io.U32(s.args[0]);
                io.U32(s.args[1]);
            }
            break;
        default:  // Och to Clx
            io.U32(s.value);
            break;
    }
}

}  // namespace lib

// fuzz_output: the opcode of each step, with the routine's name.
#define OUTPUT_STEPS(X)                         \
    X(Init, "InitOutput")                       \
    X(PutChar, "PutChar")                       \
    X(PutSpace, "PutSpace")                     \
    X(HexDigit, "PutHexDigit")                  \
    X(HexByte, "PutHexByte")                    \
    X(HexWord, "PutHexWord")                    \
    X(HexDword, "PutHexDword")                  \
    X(Decimal, "PutDecimal")                    \
    X(Newline, "PutNewline")                    \
    X(Clear, "ClearOutput")                     \
    X(Text, "PutText")                          \
    X(Text2, "PutText2")                        \
    X(Counted, "PutCounted")                    \
    X(Prefixed, "PutLengthPrefixed")            \
    X(Line, "PutLine")                          \
    X(Show, "ShowOutput")                       \
    X(SetLength, "set length")

// Lengths set directly: around the capacity and far past it.
#define OUTPUT_LENGTHS(X) \
    X(0)                  \
    X(1)                  \
    X(2)                  \
    X(65530)              \
    X(65533)              \
    X(65534)              \
    X(65535)              \
    X(65536)              \
    X(65537)              \
    X(0x80000000)         \
    X(0xFFFFFFFF)

// Counts for PutCounted: zero, negative, small, around a byte and the top.
#define OUTPUT_COUNTS(X) \
    X(0)                 \
    X(-1)                \
    X(-2147483647 - 1)   \
    X(1)                 \
    X(3)                 \
    X(5)                 \
    X(10)                \
    X(255)               \
    X(256)               \
    X(65536)             \
    X(2147483647)

namespace output {

enum Op : uint8_t { OUTPUT_STEPS(FZ_OP) kOpCount };
constexpr const char* kOpNames[] = {OUTPUT_STEPS(FZ_NAME)};
constexpr uint32_t kLengths[] = {OUTPUT_LENGTHS(FZ_VALUE)};
constexpr size_t kLengthCount = sizeof kLengths / sizeof kLengths[0];
constexpr int32_t kCounts[] = {OUTPUT_COUNTS(FZ_VALUE)};
constexpr size_t kCountCount = sizeof kCounts / sizeof kCounts[0];
constexpr uint32_t kCapacity = 0x10000;

// One step and its operands; each field is used by the steps named.
struct Step {
    uint8_t op = kInit;
    bool fail = false;  // Init: its allocation gives 0
    uint32_t value = 0;  // PutChar and the numbers: the value; SetLength: the length
    int32_t count = 0;   // PutCounted: the count; PutLengthPrefixed: the length byte
    // The texts: up to and including their zero byte. PutCounted,
    // PutLengthPrefixed: the characters, with `end` added where they would
    // not end the text.
    std::vector<uint8_t> text;
    uint8_t end = 0;
};

inline bool IsControl(uint8_t c) {
    return c < 32;
}

// Whether a text of `chars` read for at most `count` bytes would run past
// them: then a control byte is added to end it.
inline bool RunsOn(const std::vector<uint8_t>& chars, int64_t count) {
    for (uint8_t c : chars)
        if (IsControl(c)) return false;
    return count > static_cast<int64_t>(chars.size());
}

// Reads or writes one step, as coding.h describes.
template <typename Coder>
void Code(Coder& io, Step& s) {
    io.U8(s.op);
    s.op %= kOpCount;
    switch (s.op) {
        case kInit: {
            uint8_t bits = s.fail ? 3 : 0;
            io.U8(bits);
            s.fail = (bits & 3) == 3;
            break;
        }
        case kPutChar:
        case kHexDigit:
        case kHexByte:
        case kHexWord:
        case kHexDword:
        case kDecimal:
            io.U32(s.value);
            break;
        case kText:
        case kText2:
        case kLine:
        case kShow:
            io.Text(s.text);
            break;
        case kCounted:
        case kPrefixed: {
            if (s.op == kCounted) {
                // A count of the table by its index, any other after it.
                uint8_t pick = static_cast<uint8_t>(2 * IndexOf(kCounts, s.count));
                if (pick / 2 >= kCountCount) pick = 1;
                io.U8(pick);
                if (pick % 2 == 0) {
                    s.count = kCounts[(pick / 2) % kCountCount];
                } else {
                    uint32_t raw = static_cast<uint32_t>(s.count);
                    io.U32(raw);
                    s.count = static_cast<int32_t>(raw);
                }
            } else {
                uint8_t n = static_cast<uint8_t>(s.count);
                io.U8(n);
                s.count = n;
            }
            uint8_t size = static_cast<uint8_t>(s.text.size());
            io.U8(size);
            io.Bytes(s.text, size);
            if (RunsOn(s.text, s.count)) {
                io.U8(s.end);
                s.end &= 31;
            }
            break;
        }
        case kSetLength: {
            // A length of the table by its index; else 1 for one within the
            // capacity, 3 for any.
            size_t index = IndexOf(kLengths, s.value);
            uint8_t pick = static_cast<uint8_t>(index < kLengthCount ? 2 * index : s.value <= kCapacity ? 1 : 3);
            io.U8(pick);
            if (pick % 2 == 0) {
                s.value = kLengths[(pick / 2) % kLengthCount];
            } else {
                io.U32(s.value);
                if (pick % 4 == 1) s.value %= kCapacity + 1;
            }
            break;
        }
        default:  // PutSpace, PutNewline, ClearOutput
            break;
    }
}

}  // namespace output
}  // namespace fz

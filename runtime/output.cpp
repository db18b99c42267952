// The output buffer and number formatting. PutChar's store (store.h) is the
// one place that stores a single byte; everything else appends through it or
// as one run that leaves the same bytes as PutChar would for each.
#include "bytes.h"
#include "digits.h"
#include "runtime.h"
#include "store.h"

struct MemBlock OutBlock;
struct OutBuf OutBuf;

void InitOutput(void) {
    OutBuf.data = AllocBlock(OUTPUT_CAPACITY, &OutBlock);
    OutBuf.length = 0;
}

uint32_t PutChar(uint32_t value) {
    OutBuf.length = StoreByte(OutBuf.data, OutBuf.length, value);
    return value;
}

// What fits of a number's characters when not all of them do, one at a time
// through PutChar's store; out of line, as it is rarely taken.
static __attribute__((noinline)) void StoreEach(const uint8_t* chars, uint32_t count) {
    uint32_t length = OutBuf.length;
    for (uint32_t i = 0; i < count; i++) length = StoreByte(OutBuf.data, length, chars[i]);
    OutBuf.length = length;
}

// The characters of a number, at most eleven: copied here, without a call,
// when all of them fit (the usual case); else StoreEach keeps those that do.
static inline __attribute__((always_inline)) void PutNumber(const uint8_t* chars, uint32_t count) {
    uint8_t* data = OutBuf.data;
    uint32_t length = OutBuf.length;
    if (data != nullptr && length <= OUTPUT_CAPACITY - count) {
        CopyBytes(data + length, chars, count);
        OutBuf.length = length + count;
    } else {
        StoreEach(chars, count);
    }
}

void PutSpace(void) {
    PutChar(' ');
}

// The low `count` hexadecimal digits, then a blank if `blank` asks for one;
// gives the value back.
static inline uint32_t PutHex(uint32_t value, uint32_t count, bool blank) {
    uint8_t chars[NUMBER_CHARS];
    uint8_t* first = HexChars(value, count, blank, chars + NUMBER_CHARS);
    PutNumber(first, static_cast<uint32_t>(chars + NUMBER_CHARS - first));
    return value;
}

uint32_t PutHexDigit(uint32_t value) { return PutHex(value, 1, false); }
uint32_t PutHexByte(uint32_t value) { return PutHex(value, 2, false); }
uint32_t PutHexWord(uint32_t value) { return PutHex(value, 4, false); }
uint32_t PutHexDword(uint32_t value) { return PutHex(value, 8, true); }

uint32_t PutDecimal(uint32_t value) {
    uint8_t chars[NUMBER_CHARS];
    uint8_t* first = DecimalChars(value, chars + NUMBER_CHARS);
    PutNumber(first, static_cast<uint32_t>(chars + NUMBER_CHARS - first));
    return value;
}

// PutChar's store twice, inline.
void PutNewline(void) {
    uint8_t* data = OutBuf.data;
    uint32_t length = StoreByte(data, OutBuf.length, '\r');
    OutBuf.length = StoreByte(data, length, '\n');
}

// With the block tested once, the whole block is one fill.
void ClearOutput(struct OutBuf* buffer) {
    uint8_t* data = OutBuf.data;
    if (data != nullptr) FillBytes(data, ' ', OUTPUT_CAPACITY);
    buffer->length = 0;
}

// The output buffer and number formatting. PutChar's store (store.h) is the
// one place that stores a byte; everything else appends through it.
#include "decimal.h"
#include "hex.h"
#include "runs.h"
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

void PutSpace(void) {
    PutChar(' ');
}

// The low `count` digits of HexWord's word, most significant first, then a
// blank if `blank` asks for one, from `length` on.
static inline uintptr_t HexRun(uint8_t* data, uintptr_t length, uint64_t digits, uint32_t count,
                               bool blank) {
    UNROLL(8)
    for (uint32_t k = 8 - count; k < 8; k++)
        length = StoreByte(data, length, static_cast<uint8_t>(digits >> (8 * k)));
    if (blank) length = StoreByte(data, length, ' ');
    return length;
}

// The low `count` hexadecimal digits of the value, then a blank if `blank`
// asks for one, appended with the buffer's fields in locals. The two calls of
// HexRun differ only in what the compiler knows: in the first, with a block
// and room for all nine bytes, every store's test holds, so it sees plain
// stores of the word's bytes and merges them. Otherwise each byte is tested.
static inline void PutHex(uint32_t value, uint32_t count, bool blank) {
    uint64_t digits = HexWord(value);
    uint8_t* data = OutBuf.data;
    uintptr_t length = OutBuf.length;
    if (data != nullptr && length <= OUTPUT_CAPACITY - 9)
        length = HexRun(data, length, digits, count, blank);
    else
        length = HexRun(data, length, digits, count, blank);
    OutBuf.length = static_cast<uint32_t>(length);
}

uint32_t PutHexDigit(uint32_t value) {
    PutHex(value, 1, false);
    return value;
}

uint32_t PutHexByte(uint32_t value) {
    PutHex(value, 2, false);
    return value;
}

uint32_t PutHexWord(uint32_t value) {
    PutHex(value, 4, false);
    return value;
}

uint32_t PutHexDword(uint32_t value) {
    PutHex(value, 8, true);
    return value;
}

// The digits from `first` on, then a blank, from `length` on.
static inline uintptr_t DecimalRun(uint8_t* data, uintptr_t length,
                                   const uint8_t (&digits)[DECIMAL_DIGITS], uint32_t first) {
    for (uint32_t i = first; i < DECIMAL_DIGITS; i++) length = StoreByte(data, length, digits[i]);
    return StoreByte(data, length, ' ');
}

// As in PutHex, the first call is the case where every store's test is known
// to hold.
uint32_t PutDecimal(uint32_t value) {
    uint8_t digits[DECIMAL_DIGITS];
    uint32_t first = DecimalDigits(value, digits);
    uint8_t* data = OutBuf.data;
    uintptr_t length = OutBuf.length;
    if (data != nullptr && length <= OUTPUT_CAPACITY - (DECIMAL_DIGITS + 1))
        length = DecimalRun(data, length, digits, first);
    else
        length = DecimalRun(data, length, digits, first);
    OutBuf.length = static_cast<uint32_t>(length);
    return value;
}

void PutNewline(void) {
    PutChar('\r');
    PutChar('\n');
}

// With the block tested once, outside the loop, the compiler sees a plain
// fill of the whole block.
void ClearOutput(struct OutBuf* buffer) {
    buffer->length = 0;
    uint8_t* data = OutBuf.data;
    if (data != nullptr) {
        for (uintptr_t length = 0; length < OUTPUT_CAPACITY;) length = StoreByte(data, length, ' ');
    }
    buffer->length = 0;
}

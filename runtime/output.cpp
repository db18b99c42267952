// The output buffer and number formatting. PutChar's store (store.h) is the
// one place that stores a byte; everything else appends through it.
#include "decimal.h"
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

// The low `count` hexadecimal digits of the value at a given length, most
// significant first, giving the length after them, so that a whole number is
// appended with the buffer's fields in locals. All eight digits are made at
// once, one to a byte of a 64-bit word (the byte k for the digit of bits
// 4k+3..4k), and then stored one by one.
static uint32_t HexAt(uint8_t* data, uint32_t length, uint32_t value, uint32_t count) {
    uint64_t x = value;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    // A digit of 10 or more carries into bit 4 of its byte when 6 is added;
    // such a digit becomes a letter: 7 more than the character after '9'.
    x += 0x3030303030303030ull + (((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull) * 7;
    for (uint32_t i = count; i != 0;) {
        i--;
        length = StoreByte(data, length, static_cast<uint32_t>(x >> (8 * i)));
    }
    return length;
}

uint32_t PutHexDigit(uint32_t value) {
    OutBuf.length = HexAt(OutBuf.data, OutBuf.length, value, 1);
    return value;
}

uint32_t PutHexByte(uint32_t value) {
    OutBuf.length = HexAt(OutBuf.data, OutBuf.length, value, 2);
    return value;
}

uint32_t PutHexWord(uint32_t value) {
    OutBuf.length = HexAt(OutBuf.data, OutBuf.length, value, 4);
    return value;
}

uint32_t PutHexDword(uint32_t value) {
    uint8_t* data = OutBuf.data;
    uint32_t length = HexAt(data, OutBuf.length, value, 8);
    OutBuf.length = StoreByte(data, length, ' ');
    return value;
}

uint32_t PutDecimal(uint32_t value) {
    uint8_t digits[DECIMAL_DIGITS];
    uint32_t first = DecimalDigits(value, digits);
    uint8_t* data = OutBuf.data;
    uint32_t length = OutBuf.length;
    for (uint32_t i = first; i < DECIMAL_DIGITS; i++) length = StoreByte(data, length, digits[i]);
    OutBuf.length = StoreByte(data, length, ' ');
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
        uint32_t length = 0;
        for (uint32_t i = 0; i < OUTPUT_CAPACITY; i++) length = StoreByte(data, length, ' ');
    }
    buffer->length = 0;
}

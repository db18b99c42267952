// The output buffer and number formatting. PutChar's store (store.h) is the
// one place that stores a byte; everything else appends through it.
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

// The digits at a given length, giving the length after them, so that a whole
// number is appended with the buffer's fields in locals.
static uint32_t HexDigitAt(uint8_t* data, uint32_t length, uint32_t value) {
    uint32_t d = value & 0xF;
    return StoreByte(data, length, d < 10 ? '0' + d : 'A' - 10 + d);
}

static uint32_t HexByteAt(uint8_t* data, uint32_t length, uint32_t value) {
    length = HexDigitAt(data, length, value >> 4);
    return HexDigitAt(data, length, value);
}

static uint32_t HexWordAt(uint8_t* data, uint32_t length, uint32_t value) {
    length = HexByteAt(data, length, value >> 8);
    return HexByteAt(data, length, value);
}

uint32_t PutHexDigit(uint32_t value) {
    OutBuf.length = HexDigitAt(OutBuf.data, OutBuf.length, value);
    return value;
}

uint32_t PutHexByte(uint32_t value) {
    OutBuf.length = HexByteAt(OutBuf.data, OutBuf.length, value);
    return value;
}

uint32_t PutHexWord(uint32_t value) {
    OutBuf.length = HexWordAt(OutBuf.data, OutBuf.length, value);
    return value;
}

uint32_t PutHexDword(uint32_t value) {
    uint8_t* data = OutBuf.data;
    uint32_t length = HexWordAt(data, OutBuf.length, value >> 16);
    length = HexWordAt(data, length, value);
    OutBuf.length = StoreByte(data, length, ' ');
    return value;
}

uint32_t PutDecimal(uint32_t value) {
    char digits[10];
    uint32_t count = 0;
    uint32_t n = value;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    uint8_t* data = OutBuf.data;
    uint32_t length = OutBuf.length;
    while (count != 0) length = StoreByte(data, length, static_cast<uint8_t>(digits[--count]));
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

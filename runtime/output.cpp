// The output buffer and number formatting. PutChar is the one routine that
// stores a byte; everything else appends through it.
#include "runtime.h"

struct MemBlock OutBlock;
struct OutBuf OutBuf;

void InitOutput(void) {
    OutBuf.data = AllocBlock(OUTPUT_CAPACITY, &OutBlock);
    OutBuf.length = 0;
}

// Without a block (before InitOutput, or when the allocation failed) nothing
// is stored; a full buffer drops the byte, so no store lands past the block.
uint32_t PutChar(uint32_t value) {
    if (OutBuf.data != nullptr && OutBuf.length < OUTPUT_CAPACITY) {
        OutBuf.data[OutBuf.length] = static_cast<uint8_t>(value);
        OutBuf.length++;
    }
    return value;
}

void PutSpace(void) {
    PutChar(' ');
}

uint32_t PutHexDigit(uint32_t value) {
    uint32_t d = value & 0xF;
    PutChar(d < 10 ? '0' + d : 'A' - 10 + d);
    return value;
}

uint32_t PutHexByte(uint32_t value) {
    PutHexDigit(value >> 4);
    return PutHexDigit(value);
}

uint32_t PutHexWord(uint32_t value) {
    PutHexByte(value >> 8);
    return PutHexByte(value);
}

uint32_t PutHexDword(uint32_t value) {
    PutHexWord(value >> 16);
    PutHexWord(value);
    PutSpace();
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
    while (count != 0) PutChar(static_cast<uint8_t>(digits[--count]));
    PutSpace();
    return value;
}

void PutNewline(void) {
    PutChar('\r');
    PutChar('\n');
}

void ClearOutput(struct OutBuf* buffer) {
    buffer->length = 0;
    for (uint32_t i = 0; i < OUTPUT_CAPACITY; i++) PutChar(' ');
    buffer->length = 0;
}

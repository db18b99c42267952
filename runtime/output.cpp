// The output buffer and number formatting. PutChar's store (store.h) is the
// one place that stores a byte; everything else appends through it.
#include "append.h"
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

// The low `count` hexadecimal digits, then a blank if `blank` asks for one;
// gives the value back.
static inline uint32_t PutHex(uint32_t value, uint32_t count, bool blank) {
    SetLength(AppendHex(OutputSink(), value, count, blank));
    return value;
}

uint32_t PutHexDigit(uint32_t value) { return PutHex(value, 1, false); }
uint32_t PutHexByte(uint32_t value) { return PutHex(value, 2, false); }
uint32_t PutHexWord(uint32_t value) { return PutHex(value, 4, false); }
uint32_t PutHexDword(uint32_t value) { return PutHex(value, 8, true); }

uint32_t PutDecimal(uint32_t value) {
    SetLength(AppendDecimal(OutputSink(), value));
    return value;
}

void PutNewline(void) {
    PutChar('\r');
    PutChar('\n');
}

// With the block tested once, outside the loop, the compiler sees a plain
// fill of the whole block.
void ClearOutput(struct OutBuf* buffer) {
    uint8_t* data = OutBuf.data;
    if (data != nullptr) {
        for (uintptr_t length = 0; length < OUTPUT_CAPACITY;) length = StoreByte(data, length, ' ');
    }
    buffer->length = 0;
}

// Texts appended to the output buffer in four forms, and the buffer shown in
// a message box. Every byte goes through PutChar or, inlined, its store.
#include "platform.h"
#include "runs.h"
#include "runtime.h"
#include "store.h"

static bool IsControl(uint8_t c) {
    return c < ' ';
}

// Eight bytes a turn while eight more fit and none of the next eight is the
// zero byte: the store's tests then hold for the whole turn, and the eight
// bytes, read once more as one word after they were looked at, go to the store
// in order, which the compiler merges into one wide store. The text is never
// read past its zero byte; the turn that holds it goes byte by byte.
static uintptr_t TextAt(uint8_t* data, uintptr_t length, const uint8_t* text) {
    for (; data != nullptr && length <= OUTPUT_CAPACITY - 8 && EightBefore(text); text += 8) {
        uint64_t run = ReadRun(text);
        UNROLL(8)
        for (uint32_t k = 0; k < 8; k++)
            length = StoreByte(data, length, static_cast<uint8_t>(run >> (8 * k)));
    }
    for (; *text != 0; text++) length = StoreByte(data, length, *text);
    return length;
}

void PutText(const char* text) {
    OutBuf.length = static_cast<uint32_t>(
        TextAt(OutBuf.data, OutBuf.length, reinterpret_cast<const uint8_t*>(text)));
}

void PutText2(const char* text) {
    PutText(text);
}

void PutCounted(const char* text, int32_t count) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (int32_t i = 0; i < count && !IsControl(p[i]); i++) PutChar(p[i]);
}

void PutLengthPrefixed(const uint8_t* text) {
    uint32_t n = text[0];
    for (uint32_t i = 1; i <= n && !IsControl(text[i]); i++) PutChar(text[i]);
}

// A single TAB is dropped; the byte after it is taken as it is, so a second
// TAB (or any other control byte) there ends the line.
void PutLine(const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (;;) {
        uint8_t c = *p++;
        if (c == '\t') c = *p++;
        if (IsControl(c)) return;
        PutChar(c);
    }
}

// The shown text always ends inside the block: when the zero byte no longer
// fits, the buffer's last byte becomes it.
void ShowOutput(const char* caption) {
    PutChar(0);
    const char* text = "";
    if (OutBlock.block != nullptr) {
        if (OutBuf.length >= OUTPUT_CAPACITY) OutBlock.block[OUTPUT_CAPACITY - 1] = 0;
        text = reinterpret_cast<const char*>(OutBlock.block);
    }
    MessageBoxA(nullptr, text, caption, MB_OK);
}

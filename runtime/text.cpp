// Texts appended to the output buffer in four forms. Every byte goes through
// PutChar or, inlined, its store.
#include "append.h"
#include "runtime.h"
#include "store.h"

static bool IsControl(uint8_t c) {
    return c < ' ';
}

void PutText(const char* text) {
    SetLength(AppendText(OutputSink(), reinterpret_cast<const uint8_t*>(text)));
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

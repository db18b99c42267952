// Texts appended to the output buffer in four forms. Every text is appended
// as runs of bytes (PutBytes), each found before it is copied, so that no
// byte past a text's end is read.
#include "bytes.h"
#include "runtime.h"
#include "store.h"

// Appends `count` bytes from `bytes` as one run, leaving what PutChar would
// leave for each: the room is worked out once, what fits is copied in one
// go, and PutChar would drop the rest.
static void PutBytes(const uint8_t* bytes, uint32_t count) {
    uint8_t* data = OutBuf.data;
    uint32_t length = OutBuf.length;
    if (data == nullptr || length >= OUTPUT_CAPACITY) return;
    uint32_t room = OUTPUT_CAPACITY - length;
    if (count > room) count = room;
    CopyBytes(data + length, bytes, count);
    OutBuf.length = length + count;
}

// The number of bytes from `text` on, `limit` at most, before the first
// control byte (below 32).
static uint32_t PrintableLength(const uint8_t* text, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && text[n] >= ' ') n++;
    return n;
}

void PutText(const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    PutBytes(p, TextLength(p));
}

void PutText2(const char* text) {
    PutText(text);
}

void PutCounted(const char* text, int32_t count) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    PutBytes(p, PrintableLength(p, count > 0 ? static_cast<uint32_t>(count) : 0));
}

void PutLengthPrefixed(const uint8_t* text) {
    PutBytes(text + 1, PrintableLength(text + 1, text[0]));
}

// A single TAB is dropped; the byte after it is taken as it is, so a second
// TAB (or any other control byte) there ends the line. Between TABs the line
// goes in as runs.
void PutLine(const char* text) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (;;) {
        uint32_t n = PrintableLength(p, UINT32_MAX);
        PutBytes(p, n);
        p += n;
        if (p[0] != '\t' || p[1] < ' ') return;
        p++;
    }
}

// Numbers and texts, each appended to the bound descriptor as one run of
// characters (sink.h).
#include "lib.h"
#include "runs.h"
#include "sink.h"

uint32_t Oin(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint8_t chars[NUMBER_CHARS];
    uint8_t* first = DecimalChars(value, chars + NUMBER_CHARS);
    AppendChars(d, first, static_cast<uint32_t>(chars + NUMBER_CHARS - first), 0);
    return value;
}

// The low `count` hexadecimal digits, then a blank if `blank` asks for one.
static inline uint32_t HexOut(uint32_t value, uint32_t count, bool blank) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint8_t chars[NUMBER_CHARS];
    uint8_t* first = HexChars(value, count, blank, chars + NUMBER_CHARS);
    AppendChars(d, first, static_cast<uint32_t>(chars + NUMBER_CHARS - first), 0);
    return value;
}

uint32_t Oht(uint32_t value) { return HexOut(value, 1, false); }
uint32_t Ohb(uint32_t value) { return HexOut(value, 2, false); }
uint32_t Ohw(uint32_t value) { return HexOut(value, 4, false); }
uint32_t Ohd(uint32_t value) { return HexOut(value, 8, true); }

// Each character keeps the caller's bits 8-31, so its cell carries the
// caller's attribute; numbers have none.
uint32_t Say(uint32_t value, const char* text) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    AppendChars(d, p, TextLength(p), value & ~0xFFu);
    return value;
}

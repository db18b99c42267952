// Numbers and texts on top of Och's store, through the shared forms of
// append.h over the bound descriptor.
#include "append.h"
#include "lib.h"
#include "sink.h"

uint32_t Oin(uint32_t value) {
    struct OutDesc* d = Target();
    if (d != nullptr) d->length = static_cast<uint32_t>(AppendDecimal(BoundSink(d, 0), value).length);
    return value;
}

// The low `count` hexadecimal digits, then a blank if `blank` asks for one.
static inline uint32_t HexOut(uint32_t value, uint32_t count, bool blank) {
    struct OutDesc* d = Target();
    if (d != nullptr) d->length = static_cast<uint32_t>(AppendHex(BoundSink(d, 0), value, count, blank).length);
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
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    if (d != nullptr) d->length = static_cast<uint32_t>(AppendText(BoundSink(d, value & ~0xFFu), p).length);
    return value;
}

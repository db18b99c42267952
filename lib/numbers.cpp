// Numbers and texts on top of Och's store, and the library's entry points.
#include "decimal.h"
#include "lib.h"
#include "sink.h"

// The low `count` hexadecimal digits of the value, most significant first,
// then a blank if `blank` asks for one. One loop for every width keeps the
// library small; the blank is appended here too, with the descriptor's fields
// still in locals.
static inline void HexDigits(uint32_t value, uint32_t count, bool blank) {
    struct OutDesc* d = Target();
    if (d == nullptr) return;
    uint8_t* data = d->data;
    uint32_t length = d->length;
    uint32_t mode = d->mode;
    for (uint32_t shift = 4 * count; shift != 0;) {
        shift -= 4;
        uint32_t digit = (value >> shift) & 0xF;
        length = StoreChar(data, length, mode, digit < 10 ? '0' + digit : 'A' - 10 + digit);
    }
    if (blank) length = Osp(data, length, mode);
    d->length = length;
}

uint32_t Oht(uint32_t value) {
    HexDigits(value, 1, false);
    return value;
}

uint32_t Ohb(uint32_t value) {
    HexDigits(value, 2, false);
    return value;
}

uint32_t Ohw(uint32_t value) {
    HexDigits(value, 4, false);
    return value;
}

uint32_t Ohd(uint32_t value) {
    HexDigits(value, 8, true);
    return value;
}

uint32_t Oin(uint32_t value) {
    uint8_t digits[DECIMAL_DIGITS];
    uint32_t first = DecimalDigits(value, digits);
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint8_t* data = d->data;
    uint32_t length = d->length;
    uint32_t mode = d->mode;
    for (uint32_t i = first; i < DECIMAL_DIGITS; i++) length = StoreChar(data, length, mode, digits[i]);
    d->length = Osp(data, length, mode);
    return value;
}

// Each character keeps the caller's bits 8-31, so its cell carries the
// caller's attribute.
static uint32_t SayAt(uint8_t* data, uint32_t length, uint32_t mode, uint32_t value,
                      const uint8_t* text) {
    for (const uint8_t* p = text; *p != 0; p++)
        length = StoreChar(data, length, mode, (value & ~0xFFu) | *p);
    return length;
}

// The mode tested once, outside the loop: the ByteMode copy then runs with
// its store reduced to a byte and a count.
uint32_t Say(uint32_t value, const char* text) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t mode = d->mode;
    if (mode == ByteMode)
        d->length = SayAt(d->data, d->length, ByteMode, value, p);
    else
        d->length = SayAt(d->data, d->length, mode, value, p);
    return value;
}

uint32_t DllTest(void) {
    return 12345678;
}

int32_t LibMain(void*, uint32_t, void*) {
    return 1;
}

uint32_t Wep(uint32_t) {
    return 1;
}

// Numbers and texts on top of Och, and the library's entry points.
#include "lib.h"
#include "sink.h"

uint32_t Oht(uint32_t value) {
    uint32_t d = value & 0xF;
    Och(d < 10 ? '0' + d : 'A' - 10 + d);
    return value;
}

uint32_t Ohb(uint32_t value) {
    Oht(value >> 4);
    return Oht(value);
}

uint32_t Ohw(uint32_t value) {
    Ohb(value >> 8);
    return Ohb(value);
}

uint32_t Ohd(uint32_t value) {
    Ohw(value >> 16);
    Ohw(value);
    return Osp(value);
}

uint32_t Oin(uint32_t value) {
    uint8_t digits[10];
    uint32_t count = 0;
    uint32_t n = value;
    do {
        digits[count++] = static_cast<uint8_t>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count != 0) Och(digits[--count]);
    return Osp(value);
}

// Each character keeps the caller's bits 8-31, so its cell carries the
// caller's attribute.
uint32_t Say(uint32_t value, const char* text) {
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; p++) Och((value & ~0xFFu) | *p);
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

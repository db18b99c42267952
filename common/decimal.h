// Decimal digits of an unsigned 32-bit value, shared by the runtime's and
// lib's number output.
#pragma once
#include <stdint.h>

enum : uint32_t { DECIMAL_DIGITS = 10 };  // 4294967295 has ten

// The digits of 0 to 99 in pairs, for two digits a division. Placed with the
// module data, which lib.dll keeps beside its import tables where there is
// room: as read-only data it would join the code, whose section is nearly
// full. Nothing writes it.
static char digitPairs[] __attribute__((section(".data"))) =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the value's digits, most significant first, at the end of `digits`
// and gives the index of the first: two digits a division by 100, from the
// last one backwards, so half as many dependent divisions as one digit at a
// time. The value 0 gives the one digit 0; there is no sign.
static inline uint32_t DecimalDigits(uint32_t value, uint8_t (&digits)[DECIMAL_DIGITS]) {
    uint32_t first = DECIMAL_DIGITS;
    uint32_t n = value;
    while (n >= 100) {
        uint32_t pair = 2 * (n % 100);
        n /= 100;
        digits[--first] = static_cast<uint8_t>(digitPairs[pair + 1]);
        digits[--first] = static_cast<uint8_t>(digitPairs[pair]);
    }
    if (n >= 10) {
        digits[--first] = static_cast<uint8_t>(digitPairs[2 * n + 1]);
        digits[--first] = static_cast<uint8_t>(digitPairs[2 * n]);
    } else {
        digits[--first] = static_cast<uint8_t>('0' + n);
    }
    return first;
}

// The characters of a number, for the runtime and lib alike: each form writes
// them at the end of a small buffer and hands back where they start.
#pragma once
#include <stdint.h>

// Ten decimal digits at most (4294967295), and the blank behind them.
enum : uint32_t { NUMBER_CHARS = 11 };

// Two bytes stored at once, at any address.
typedef uint16_t __attribute__((may_alias, aligned(1))) TwoChars;

// The digits of 0 to 99 in pairs, for two digits a division.
static const char decimalPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The value in unsigned decimal, then a blank, ending at `end`; the value 0
// gives the one digit 0. Two digits a division, from the last pair back, so
// half as many divisions as one digit at a time.
static inline uint8_t* DecimalChars(uint32_t value, uint8_t* end) {
    uint8_t* p = end;
    *--p = ' ';
    for (; value >= 100; value /= 100) {
        p -= 2;
        *reinterpret_cast<TwoChars*>(p) = *reinterpret_cast<const TwoChars*>(decimalPairs + 2 * (value % 100));
    }
    if (value < 10) {
        *--p = static_cast<uint8_t>('0' + value);
    } else {
        p -= 2;
        *reinterpret_cast<TwoChars*>(p) = *reinterpret_cast<const TwoChars*>(decimalPairs + 2 * value);
    }
    return p;
}

// The two hexadecimal digits of every byte value, in the order they are
// read, for a byte a table read: "00" to "FF".
struct HexPairs {
    uint16_t pair[256];
};

static constexpr HexPairs MakeHexPairs() {
    HexPairs h{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t high = b >> 4, low = b & 15;
        h.pair[b] = static_cast<uint16_t>((high < 10 ? '0' + high : 'A' - 10 + high) |
                                          (low < 10 ? '0' + low : 'A' - 10 + low) << 8);
    }
    return h;
}

static constexpr HexPairs hexPairs = MakeHexPairs();

// The value's low `count` hexadecimal digits in upper case, leading zeros
// included, then a blank where `blank` asks for one, ending at `end`. All
// eight digits are made, two at a time, and the first 8 - count skipped.
static inline uint8_t* HexChars(uint32_t value, uint32_t count, bool blank, uint8_t* end) {
    uint8_t* p = end;
    if (blank) *--p = ' ';
    p -= 8;
    TwoChars* pairs = reinterpret_cast<TwoChars*>(p);
    pairs[0] = hexPairs.pair[value >> 24];
    pairs[1] = hexPairs.pair[value >> 16 & 0xFF];
    pairs[2] = hexPairs.pair[value >> 8 & 0xFF];
    pairs[3] = hexPairs.pair[value & 0xFF];
    return p + 8 - count;
}

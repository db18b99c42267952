// Hexadecimal digits of a 32-bit value, shared by the runtime's and lib's
// number output.
#pragma once
#include <stdint.h>

// The four digit characters of a 16-bit value at once, one to a byte of a
// 32-bit word in the order they are read: byte k holds the digit of bits
// 15-4k..12-4k. No table and no branch, and 32-bit arithmetic only, which a
// 32-bit build keeps short.
static inline uint32_t HexWordDigits(uint32_t value) {
    uint32_t x = value & 0xFFFF;
    x = (x | x << 8) & 0x00FF00FF;
    x = (x | x << 4) & 0x0F0F0F0F;  // byte k: the digit of bits 4k+3..4k
    x = __builtin_bswap32(x);
    // A digit of 10 or more carries into bit 4 of its byte when 6 is added;
    // such a digit becomes a letter: 7 more than the character after '9'.
    return x + 0x30303030 + (((x + 0x06060606) >> 4) & 0x01010101) * 7;
}

// All eight digit characters of the value, one to a byte of a 64-bit word in
// the order they are read: byte k holds the digit of bits 31-4k..28-4k, so the
// low `count` digits are bytes 8 - count to 7. Stored byte by byte from byte 0
// at consecutive addresses, they are a run that the compiler can merge into
// one wide store.
static inline uint64_t HexDwordDigits(uint32_t value) {
    return static_cast<uint64_t>(HexWordDigits(value)) << 32 | HexWordDigits(value >> 16);
}

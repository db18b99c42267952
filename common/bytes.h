// Runs of bytes that the runtime and lib append at once: copied, filled with
// one value, and the length of a text.
#pragma once
#include <stdint.h>

// A run of bytes copied, or filled with one value. GCC builds both inline from
// the CPU's string instructions (the shipped build asks for double words, see
// the top CMakeLists.txt), and a hosted build has the C library behind them;
// a freestanding build by another compiler, which would call a C library that
// is not there, copies a byte at a time.
static inline void CopyBytes(uint8_t* to, const uint8_t* from, uint32_t count) {
#if __STDC_HOSTED__ || !defined(__clang__)
    __builtin_memcpy(to, from, count);
#else
    for (uint32_t i = 0; i < count; i++) to[i] = from[i];
#endif
}

static inline void FillBytes(uint8_t* to, uint8_t value, uint32_t count) {
#if __STDC_HOSTED__ || !defined(__clang__)
    __builtin_memset(to, value, count);
#else
    for (uint32_t i = 0; i < count; i++) to[i] = value;
#endif
}

// The number of bytes before the text's zero byte, which is the last byte
// read.
static inline uint32_t TextLength(const uint8_t* text) {
#if defined(__i386__) && defined(_WIN32)
    // The shipped 32-bit build scans with repne scasb, one instruction a
    // byte, where a loop takes three; the count runs down from all bits set.
    uint32_t left = UINT32_MAX;
    asm("repne scasb" : "+D"(text), "+c"(left) : "a"(0) : "memory", "cc");
    return ~left - 1;
#else
    const uint8_t* p = text;
    while (*p != 0) p++;
    return static_cast<uint32_t>(p - text);
#endif
}

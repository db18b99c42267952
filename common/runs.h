// Runs of eight characters, for the routines of the runtime and of lib that
// append many characters at once.
#pragma once
#include <stdint.h>

#include "unroll.h"

// Eight bytes read at once, from any address.
typedef uint64_t __attribute__((may_alias, aligned(1))) Run;

// Whether the eight bytes from `text` on all come before its zero byte. They
// are read one at a time, and none after the zero byte.
static inline bool EightBefore(const uint8_t* text) {
    UNROLL(8)
    for (uint32_t k = 0; k < 8; k++)
        if (text[k] == 0) return false;
    return true;
}

// The eight bytes from `text` on, the first in the lowest byte; only for bytes
// that EightBefore has looked at.
static inline uint64_t ReadRun(const uint8_t* text) {
    return *reinterpret_cast<const Run*>(text);
}

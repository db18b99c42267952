// Internal to the library: the limits, the bound descriptor and the run of
// characters that the exports of many characters append.
#pragma once
#include <stdint.h>

#include "lib.h"

enum : uint32_t {
    BLOCK_SIZE = 0x10000,
    STORE_LIMIT = 2000,   // ByteMode stores only below this length
    COUNT_LIMIT = 6144,   // the length never grows past this
    ROW_CELLS = 80,
};

// A cell as one 16-bit store: on x86, little-endian, its low byte (the
// character) lands first and the attribute after it, at any offset.
typedef uint16_t __attribute__((may_alias, aligned(1))) Cell;

// The descriptor that OutInit bound last, null before the first OutInit.
extern struct OutDesc* boundDesc;

// The bound descriptor, or null when there is nowhere to write: before the
// first OutInit, or when its allocation failed. Inline, so that the exports
// reach the descriptor's fields without a call.
inline __attribute__((always_inline)) struct OutDesc* Target() {
    struct OutDesc* d = boundDesc;
    return d != nullptr && d->data != nullptr ? d : nullptr;
}

// Appends `count` characters to the bound descriptor `d`, leaving what
// `count` calls of Och would leave: the bytes from `text` with `high` in bits
// 8-31, or blanks (attribute 0) when `text` is null.
void AppendChars(struct OutDesc* d, const uint8_t* text, uint32_t count, uint32_t high);

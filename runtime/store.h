// Internal to the runtime: PutChar's store.
#pragma once
#include <stdint.h>

#include "runtime.h"

// Stores one byte at `length` and gives the length after it. Without a block
// (before InitOutput, or when the allocation failed) nothing is stored; a full
// buffer drops the byte, so no store lands past the block. Inline wherever it
// is used, so that no call stands between a byte and its store.
inline __attribute__((always_inline)) uint32_t StoreByte(uint8_t* data, uint32_t length, uint32_t value) {
    if (data != nullptr && length < OUTPUT_CAPACITY) {
        data[length] = static_cast<uint8_t>(value);
        length++;
    }
    return length;
}

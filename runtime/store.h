// Internal to the runtime: PutChar's store, inlined by the routines that
// append many bytes at once.
#pragma once
#include <stdint.h>

#include "runtime.h"

// Stores one byte at `length` and gives the length after it. Without a block
// (before InitOutput, or when the allocation failed) nothing is stored; a full
// buffer drops the byte, so no store lands past the block.
// The callers keep the record's fields in locals and write the length back
// once: a byte stored through the data pointer could, for all the compiler
// knows, land on the record itself, and every byte would reload both fields.
// The length is pointer-wide here, as an index into the block: it only grows
// while below 65,536, so it always fits the record's 32 bits, and a loop over
// it stays a plain run of addresses that the compiler can fill in wide stores.
inline uintptr_t StoreByte(uint8_t* data, uintptr_t length, uint32_t value) {
    if (data != nullptr && length < OUTPUT_CAPACITY) {
        data[length] = static_cast<uint8_t>(value);
        length++;
    }
    return length;
}

// Internal to the library: the limits, Och's store and the bound descriptor.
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

// Och's store: one character at `length` in `mode`, giving the length after
// it. Comparisons are unsigned, and a cell is stored only when both of its
// bytes lie inside the block, whatever length the caller may have written.
inline uintptr_t StoreChar(uint8_t* data, uintptr_t length, uint32_t mode, uint32_t value) {
    if (mode == ByteMode) {
        if (length < STORE_LIMIT) data[length] = static_cast<uint8_t>(value);
        return length < COUNT_LIMIT ? length + 1 : length;
    }
    if (length < BLOCK_SIZE - 1) *reinterpret_cast<Cell*>(data + length) = static_cast<uint16_t>(value);
    // Two bytes counted, or what is left of them below the count limit.
    if (length < COUNT_LIMIT - 1) return length + 2;
    return length < COUNT_LIMIT ? uintptr_t{COUNT_LIMIT} : length;
}

// One blank (character 32, attribute 0) through Och's store, giving the
// length after it; Freshl fills with it.
inline uintptr_t StoreBlank(uint8_t* data, uintptr_t length, uint32_t mode) {
    return StoreChar(data, length, mode, ' ');
}

// The descriptor that OutInit bound last, null before the first OutInit.
extern struct OutDesc* boundDesc;

// The bound descriptor, or null when there is nowhere to write: before the
// first OutInit, or when its allocation failed. Inline, so that the exports
// reach the descriptor's fields without a call.
inline struct OutDesc* Target() {
    struct OutDesc* d = boundDesc;
    return d != nullptr && d->data != nullptr ? d : nullptr;
}

// The bound descriptor as a sink for append.h. The length is pointer-wide,
// an index into the block; it only grows while below 6,144, so it still fits
// the descriptor's 32 bits.
struct CharSink {
    uint8_t* data;
    uintptr_t length;
    uint32_t mode;
    uint32_t high;  // bits 8-31 of every character: in CellMode the attribute
};

inline void Put(CharSink& sink, uint32_t value) {
    sink.length = StoreChar(sink.data, sink.length, sink.mode, sink.high | value);
}

// Plain stores are for ByteMode, where every character below 2,000 is
// stored and counted; cells always go through Put.
inline bool Fits(const CharSink& sink, uint32_t n) {
    return sink.mode == ByteMode && sink.length <= STORE_LIMIT - n;
}

inline void PutPlain(CharSink& sink, uint32_t value) {
    sink.data[sink.length++] = static_cast<uint8_t>(value);
}

// The bound descriptor as a sink, with `high` in every character's bits
// 8-31; call only with a bound descriptor.
inline CharSink BoundSink(const struct OutDesc* d, uint32_t high) {
    return {d->data, d->length, d->mode, high};
}

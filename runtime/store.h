// Internal to the runtime: PutChar's store, and the buffer as a sink for the
// routines that append many bytes at once (append.h).
#pragma once
#include <stdint.h>

#include "runtime.h"

// Stores one byte at `length` and gives the length after it. Without a block
// (before InitOutput, or when the allocation failed) nothing is stored; a full
// buffer drops the byte, so no store lands past the block.
inline uintptr_t StoreByte(uint8_t* data, uintptr_t length, uint32_t value) {
    if (data != nullptr && length < OUTPUT_CAPACITY) {
        data[length] = static_cast<uint8_t>(value);
        length++;
    }
    return length;
}

// The buffer as a sink for append.h. The length is pointer-wide, an index
// into the block; it only grows while below 65,536, so it still fits the
// record's 32 bits.
struct ByteSink {
    uint8_t* data;
    uintptr_t length;
};

inline ByteSink OutputSink() {
    return {OutBuf.data, OutBuf.length};
}

inline void SetLength(ByteSink sink) {
    OutBuf.length = static_cast<uint32_t>(sink.length);
}

inline void Put(ByteSink& sink, uint32_t value) {
    sink.length = StoreByte(sink.data, sink.length, value);
}

inline bool Fits(const ByteSink& sink, uint32_t n) {
    return sink.data != nullptr && sink.length <= OUTPUT_CAPACITY - n;
}

inline void PutPlain(ByteSink& sink, uint32_t value) {
    sink.data[sink.length++] = static_cast<uint8_t>(value);
}

// Internal to the library: the bound descriptor and the run of
// characters that the exports of many characters append.
#pragma once
#include <stdint.h>

#include "lib.h"
#include "bytes.h"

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

// Cells in a run, with the character in bits 0-7 of each and `high` giving
// the attribute. The shipped 32-bit build uses the CPU's string instructions,
// which the compiler never picks for 16-bit cells: three instructions a cell
// of text, one for two blank cells. `count` is at least 1.
#if defined(__i386__) && defined(_WIN32)
inline void CopyCells(uint8_t* to, const uint8_t* text, uint32_t count, uint32_t high) {
    // lodsb loads the character into al and keeps the attribute in ah.
    asm volatile("1: lodsb\n\tstosw\n\tloop 1b" : "+D"(to), "+S"(text), "+c"(count), "+a"(high) : : "memory");
}

inline void FillCells(uint8_t* to, uint32_t count) {
    // Two blank cells a double word; an odd one last.
    asm volatile("shrl %%ecx\n\trep stosl\n\tjnc 1f\n\tstosw\n1:"
                 : "+D"(to), "+c"(count)
                 : "a"(0x00200020u)
                 : "memory", "cc");
}
#else
inline void CopyCells(uint8_t* to, const uint8_t* text, uint32_t count, uint32_t high) {
    for (uint32_t i = 0; i < count; i++) reinterpret_cast<Cell*>(to)[i] = static_cast<uint16_t>(high | text[i]);
}

inline void FillCells(uint8_t* to, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) reinterpret_cast<Cell*>(to)[i] = ' ';
}
#endif

// Appends `count` characters to the bound descriptor `d`, leaving what
// `count` calls of Och would leave: the bytes from `text` with `high` in bits
// 8-31, or blanks (attribute 0) when `text` is null.
void AppendChars(struct OutDesc* d, const uint8_t* text, uint32_t count, uint32_t high);

// The characters of a number, at most eleven, all with attribute 0. In the
// usual case, where every one of them is stored and counted in full, they go
// in here, without a call; else through AppendChars.
inline __attribute__((always_inline)) void AppendNumber(struct OutDesc* d, const uint8_t* chars,
                                                        uint32_t count) {
    uint32_t length = d->length;
    if (d->mode == ByteMode) {
        if (length <= LIB_STORE_LIMIT - count) {
            CopyBytes(d->data + length, chars, count);
            d->length = length + count;
            return;
        }
    } else if (length <= LIB_COUNT_LIMIT - 2 * count) {
        CopyCells(d->data + length, chars, count, 0);
        d->length = length + 2 * count;
        return;
    }
    AppendChars(d, chars, count, 0);
}

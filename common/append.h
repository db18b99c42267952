// Numbers and texts appended to an output, shared by the runtime and lib.
//
// Each module describes where its output goes as a sink record, copied from
// its own record and written back once after, and gives three inline
// routines over it. A sink is passed by value and handed back, so that its
// fields stay in registers: a byte stored through its data pointer could, for
// all the compiler knows, land on a record in memory, which would then be
// read again after every store. The routines:
//   Put(sink, c)       its one store, with every test: the character is
//                      stored and counted, or dropped, as the module's
//                      limits say;
//   Fits(sink, n)      whether the next `n` characters would each be stored
//                      and counted in full;
//   PutPlain(sink, c)  the same store without the tests, for characters that
//                      Fits has vouched for.
// A routine here works out the room once. When all of its characters fit, it
// stores them plainly, with no bounds check per character; otherwise each one
// goes to Put. Both paths leave the same bytes and the same length, so a
// build for size, where lib.dll's code must fit its section, keeps Put alone.
#pragma once
#include <stdint.h>

#include "decimal.h"
#include "hex.h"
#include "runs.h"
#include "unroll.h"

#if defined(__OPTIMIZE_SIZE__)
enum : bool { PLAIN_PATHS = false };
#else
enum : bool { PLAIN_PATHS = true };
#endif

// Which of a sink's two stores a loop uses.
enum StoreKind : uint32_t { PLAIN_STORE, CHECKED_STORE };

template <StoreKind kind, typename Sink>
inline void Store(Sink& sink, uint32_t c) {
    if constexpr (kind == PLAIN_STORE)
        PutPlain(sink, c);
    else
        Put(sink, c);
}

// The low `count` digits of HexDwordDigits's word, most significant first, then a
// blank if `blank` asks for one.
template <StoreKind kind, typename Sink>
inline Sink StoreHex(Sink sink, uint64_t digits, uint32_t count, bool blank) {
    UNROLL(8)
    for (uint32_t k = 8 - count; k < 8; k++) Store<kind>(sink, static_cast<uint8_t>(digits >> (8 * k)));
    if (blank) Store<kind>(sink, ' ');
    return sink;
}

// The value's low `count` hexadecimal digits, then a blank if `blank` asks
// for one.
template <typename Sink>
inline Sink AppendHex(Sink sink, uint32_t value, uint32_t count, bool blank) {
    uint64_t digits = HexDwordDigits(value);
    if (PLAIN_PATHS && Fits(sink, count + (blank ? 1 : 0)))
        return StoreHex<PLAIN_STORE>(sink, digits, count, blank);
    return StoreHex<CHECKED_STORE>(sink, digits, count, blank);
}

// The digits from `first` on, then a blank.
template <StoreKind kind, typename Sink>
inline Sink StoreDecimal(Sink sink, const uint8_t (&digits)[DECIMAL_DIGITS], uint32_t first) {
    UNROLL(10)
    for (uint32_t i = first; i < DECIMAL_DIGITS; i++) Store<kind>(sink, digits[i]);
    Store<kind>(sink, ' ');
    return sink;
}

// The value in decimal, then a blank.
template <typename Sink>
inline Sink AppendDecimal(Sink sink, uint32_t value) {
    uint8_t digits[DECIMAL_DIGITS];
    uint32_t first = DecimalDigits(value, digits);
    if (PLAIN_PATHS && Fits(sink, DECIMAL_DIGITS + 1))
        return StoreDecimal<PLAIN_STORE>(sink, digits, first);
    return StoreDecimal<CHECKED_STORE>(sink, digits, first);
}

// The text up to its zero byte. Eight characters go in at once while eight
// more fit and none of them is the zero byte: looked at one by one first, so
// that the text is never read past its zero byte, then read again as one
// word. The rest goes character by character.
template <typename Sink>
inline Sink AppendText(Sink sink, const uint8_t* text) {
    for (; PLAIN_PATHS && Fits(sink, 8) && EightBefore(text); text += 8) {
        uint64_t run = ReadRun(text);
        UNROLL(8)
        for (uint32_t k = 0; k < 8; k++) PutPlain(sink, static_cast<uint8_t>(run >> (8 * k)));
    }
    for (; *text != 0; text++) Put(sink, *text);
    return sink;
}

// Numbers and texts on top of Och's store.
#include "decimal.h"
#include "hex.h"
#include "lib.h"
#include "runs.h"
#include "sink.h"

// The low `count` digits of HexWord's word, most significant first, then a
// blank if `blank` asks for one, from `length` on.
static inline uintptr_t HexAt(uint8_t* data, uintptr_t length, uint32_t mode, uint64_t digits,
                              uint32_t count, bool blank) {
    UNROLL(8)
    for (uint32_t k = 8 - count; k < 8; k++)
        length = StoreChar(data, length, mode, static_cast<uint8_t>(digits >> (8 * k)));
    if (blank) length = Osp(data, length, mode);
    return length;
}

// A number in hexadecimal, appended with the descriptor's fields in locals.
// The two calls of HexAt differ only in what the compiler knows: in the first,
// ByteMode with room for all nine characters, every store's test holds, so it
// sees plain stores of the word's bytes and merges them. Anywhere else each
// character is tested as it goes.
static inline void HexOut(uint32_t value, uint32_t count, bool blank) {
    struct OutDesc* d = Target();
    if (d == nullptr) return;
    uint64_t digits = HexWord(value);
    uint8_t* data = d->data;
    uintptr_t length = d->length;
    uint32_t mode = d->mode;
    if (mode == ByteMode && length <= STORE_LIMIT - 9)
        length = HexAt(data, length, ByteMode, digits, count, blank);
    else
        length = HexAt(data, length, mode, digits, count, blank);
    d->length = static_cast<uint32_t>(length);
}

uint32_t Oht(uint32_t value) {
    HexOut(value, 1, false);
    return value;
}

uint32_t Ohb(uint32_t value) {
    HexOut(value, 2, false);
    return value;
}

uint32_t Ohw(uint32_t value) {
    HexOut(value, 4, false);
    return value;
}

uint32_t Ohd(uint32_t value) {
    HexOut(value, 8, true);
    return value;
}

// The digits from `first` on, then a blank, from `length` on.
static inline uintptr_t DecimalAt(uint8_t* data, uintptr_t length, uint32_t mode,
                                  const uint8_t (&digits)[DECIMAL_DIGITS], uint32_t first) {
    for (uint32_t i = first; i < DECIMAL_DIGITS; i++) length = StoreChar(data, length, mode, digits[i]);
    return Osp(data, length, mode);
}

// As in HexOut, the first call is the case where every store's test is known
// to hold.
uint32_t Oin(uint32_t value) {
    uint8_t digits[DECIMAL_DIGITS];
    uint32_t first = DecimalDigits(value, digits);
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint8_t* data = d->data;
    uintptr_t length = d->length;
    uint32_t mode = d->mode;
    if (mode == ByteMode && length <= STORE_LIMIT - (DECIMAL_DIGITS + 1))
        length = DecimalAt(data, length, ByteMode, digits, first);
    else
        length = DecimalAt(data, length, mode, digits, first);
    d->length = static_cast<uint32_t>(length);
    return value;
}

// Each character keeps the caller's bits 8-31, so its cell carries the
// caller's attribute. Eight characters a turn while all eight will be stored
// and counted in full and none of them is the zero byte: the store's tests then
// hold for the whole turn, and the eight, read once more as one word after they
// were looked at, go to the store in order; in ByteMode the compiler merges
// them into one wide store. The text is never read past its zero byte; the
// turn that holds it goes character by character.
static uintptr_t SayAt(uint8_t* data, uintptr_t length, uint32_t mode, uint32_t value,
                       const uint8_t* text) {
    // A byte takes only the character: without the attribute the compiler
    // sees the word's own bytes going to the store.
    uint32_t attribute = mode == ByteMode ? 0 : value & ~0xFFu;
    uintptr_t fits = mode == ByteMode ? STORE_LIMIT - 8 : COUNT_LIMIT - 16;
    for (; length <= fits && EightBefore(text); text += 8) {
        uint64_t run = ReadRun(text);
        UNROLL(8)
        for (uint32_t k = 0; k < 8; k++)
            length = StoreChar(data, length, mode, attribute | static_cast<uint8_t>(run >> (8 * k)));
    }
    for (; *text != 0; text++) length = StoreChar(data, length, mode, attribute | *text);
    return length;
}

// The mode tested once, outside the loop: the ByteMode copy then runs with
// its store reduced to a byte and a count.
uint32_t Say(uint32_t value, const char* text) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t mode = d->mode;
    uintptr_t length;
    if (mode == ByteMode)
        length = SayAt(d->data, d->length, ByteMode, value, p);
    else
        length = SayAt(d->data, d->length, mode, value, p);
    d->length = static_cast<uint32_t>(length);
    return value;
}

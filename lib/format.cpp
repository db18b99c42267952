// Numbers and texts, each appended to the bound descriptor as one run of
// characters (sink.h).
#include "bytes.h"
#include "digits.h"
#include "lib.h"
#include "sink.h"

uint32_t Oin(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint8_t chars[NUMBER_CHARS];
    uint8_t* first = DecimalChars(value, chars + NUMBER_CHARS);
    AppendNumber(d, first, static_cast<uint32_t>(chars + NUMBER_CHARS - first));
    return value;
}

// The low `count` hexadecimal digits, then a blank if `blank` asks for one.
static inline uint32_t HexOut(uint32_t value, uint32_t count, bool blank) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint8_t chars[NUMBER_CHARS];
    uint8_t* first = HexChars(value, count, blank, chars + NUMBER_CHARS);
    AppendNumber(d, first, static_cast<uint32_t>(chars + NUMBER_CHARS - first));
    return value;
}

uint32_t Oht(uint32_t value) { return HexOut(value, 1, false); }
uint32_t Ohb(uint32_t value) { return HexOut(value, 2, false); }
uint32_t Ohw(uint32_t value) { return HexOut(value, 4, false); }

// Four bytes stored at once, at any address.
typedef uint32_t __attribute__((may_alias, aligned(1))) TwoCells;

// The two cells (attribute 0) of a pair of digits from hexPairs.
static inline uint32_t PairCells(uint32_t pair) {
    return (pair | pair << 8) & 0x00FF00FF;
}

// Ohd in the usual case, where all nine characters are stored and counted in
// full: written in place, two digits from each byte of the value, as bytes
// or as cells, with no run through a buffer, which costs more than Ohd may.
// Gives whether it wrote them.
static inline bool DwordInPlace(struct OutDesc* d, uint32_t value) {
    uint32_t length = d->length;
    uint8_t* at = d->data + length;
    if (d->mode == ByteMode) {
        if (length > LIB_STORE_LIMIT - 9) return false;
        HexChars(value, 8, true, at + 9);
        d->length = length + 9;
        return true;
    }
    if (length > LIB_COUNT_LIMIT - 18) return false;
    TwoCells* cells = reinterpret_cast<TwoCells*>(at);
    cells[0] = PairCells(hexPairs.pair[value >> 24]);
    cells[1] = PairCells(hexPairs.pair[value >> 16 & 0xFF]);
    cells[2] = PairCells(hexPairs.pair[value >> 8 & 0xFF]);
    cells[3] = PairCells(hexPairs.pair[value & 0xFF]);
    *reinterpret_cast<Cell*>(cells + 4) = ' ';
    d->length = length + 18;
    return true;
}

uint32_t Ohd(uint32_t value) {
    struct OutDesc* d = Target();
    if (d != nullptr && DwordInPlace(d, value)) return value;
    return HexOut(value, 8, true);
}

// Each character keeps the caller's bits 8-31, so its cell carries the
// caller's attribute; numbers have none.
uint32_t Say(uint32_t value, const char* text) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    AppendChars(d, p, TextLength(p), value & ~0xFFu);
    return value;
}

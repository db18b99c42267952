// Plain C references for the shipped routines: the contracts of lib.h and
// runtime.h written the obvious way, to time the shipped files against. A
// text's length by a byte loop, then the part that the limits let through
// copied by a byte loop (or a cell loop) with the same limit test, and what
// runs past a limit one character at a time as the single-character routine
// takes it; decimal two digits a division by 100 from a table of pairs,
// hexadecimal from a 256-entry table of digit pairs; fills by a loop.
#include "references.h"

// Two digits for each byte, and for each number below 100.
static const char kHexPairs[] =
    "000102030405060708090A0B0C0D0E0F"
    "101112131415161718191A1B1C1D1E1F"
    "202122232425262728292A2B2C2D2E2F"
    "303132333435363738393A3B3C3D3E3F"
    "404142434445464748494A4B4C4D4E4F"
    "505152535455565758595A5B5C5D5E5F"
    "606162636465666768696A6B6C6D6E6F"
    "707172737475767778797A7B7C7D7E7F"
    "808182838485868788898A8B8C8D8E8F"
    "909192939495969798999A9B9C9D9E9F"
    "A0A1A2A3A4A5A6A7A8A9AAABACADAEAF"
    "B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF"
    "C0C1C2C3C4C5C6C7C8C9CACBCCCDCECF"
    "D0D1D2D3D4D5D6D7D8D9DADBDCDDDEDF"
    "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEF"
    "F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF";

static const char kDecimalPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// lib: the window and descriptor that RefOutInit bound.
static void* bound_window;
static struct OutDesc* bound;

static struct OutDesc* Bound(void) {
    return bound != 0 && bound->data != 0 ? bound : 0;
}

// One character as Och stores it: bits 0-7 the character, bits 8-15 the
// attribute of a cell.
static void StoreChar(struct OutDesc* d, uint32_t value) {
    uint32_t length = d->length;
    if (d->mode == ByteMode) {
        if (length >= LIB_COUNT_LIMIT) return;
        if (length < LIB_STORE_LIMIT) d->data[length] = (uint8_t)value;
        d->length = length + 1;
        return;
    }
    if (length <= LIB_BLOCK_SIZE - 2) {
        d->data[length] = (uint8_t)value;
        d->data[length + 1] = (uint8_t)(value >> 8);
    }
    if (length < LIB_COUNT_LIMIT) d->length = length + 2 < LIB_COUNT_LIMIT ? length + 2 : LIB_COUNT_LIMIT;
}

// The characters that every limit lets through: bytes below the store
// limit, whole cells below the count limit.
static uint32_t Room(const struct OutDesc* d, uint32_t n) {
    uint32_t length = d->length, room;
    if (d->mode == ByteMode)
        room = length < LIB_STORE_LIMIT ? LIB_STORE_LIMIT - length : 0;
    else
        room = length < LIB_COUNT_LIMIT ? (LIB_COUNT_LIMIT - length) / 2 : 0;
    return n < room ? n : room;
}

// n characters of text, cells with the attribute.
static void AppendText(struct OutDesc* d, const uint8_t* text, uint32_t n, uint32_t attribute) {
    uint32_t k = Room(d, n), i;
    uint8_t* out = d->data + d->length;
    if (d->mode == ByteMode) {
        for (i = 0; i < k; i++) out[i] = text[i];
        d->length += k;
    } else {
        for (i = 0; i < k; i++) {
            out[2 * i] = text[i];
            out[2 * i + 1] = (uint8_t)attribute;
        }
        d->length += 2 * k;
    }
    for (; i < n; i++) StoreChar(d, attribute << 8 | text[i]);
}

// n blanks, cells with attribute 0.
static void AppendBlanks(struct OutDesc* d, uint32_t n) {
    uint32_t k = Room(d, n), i;
    uint8_t* out = d->data + d->length;
    if (d->mode == ByteMode) {
        for (i = 0; i < k; i++) out[i] = ' ';
        d->length += k;
    } else {
        for (i = 0; i < k; i++) {
            out[2 * i] = ' ';
            out[2 * i + 1] = 0;
        }
        d->length += 2 * k;
    }
    for (; i < n; i++) StoreChar(d, ' ');
}

// The low `digits` hexadecimal digits of the value (1, 2, 4 or 8), the most
// significant first.
static void HexDigits(uint8_t* out, uint32_t value, uint32_t digits) {
    uint32_t at;
    for (at = digits; at >= 2; at -= 2) {
        const char* pair = kHexPairs + 2 * (value & 0xFF);
        out[at - 2] = (uint8_t)pair[0];
        out[at - 1] = (uint8_t)pair[1];
        value >>= 8;
    }
    if (digits == 1) out[0] = (uint8_t)kHexPairs[2 * (value & 15) + 1];
}

// The value in decimal and a blank; gives the bytes written (2 to 11).
static uint32_t DecimalDigits(uint8_t* out, uint32_t value) {
    uint8_t digits[10];
    uint32_t at = 10, n = 0;
    while (value >= 100) {
        uint32_t rest = value / 100, pair = value - rest * 100;
        at -= 2;
        digits[at] = (uint8_t)kDecimalPairs[2 * pair];
        digits[at + 1] = (uint8_t)kDecimalPairs[2 * pair + 1];
        value = rest;
    }
    if (value >= 10) {
        at -= 2;
        digits[at] = (uint8_t)kDecimalPairs[2 * value];
        digits[at + 1] = (uint8_t)kDecimalPairs[2 * value + 1];
    } else {
        digits[--at] = (uint8_t)('0' + value);
    }
    while (at < 10) out[n++] = digits[at++];
    out[n++] = ' ';
    return n;
}

uint32_t STDCALL RefOutInit(void* window, struct OutDesc* desc) {
    bound_window = window;
    bound = desc;
    desc->data = (uint8_t*)StandInGlobalAlloc(0, LIB_BLOCK_SIZE);
    desc->length = 0;
    return 0;
}

uint32_t STDCALL RefOch(uint32_t value) {
    struct OutDesc* d = Bound();
    if (d != 0) StoreChar(d, value);
    return value;
}

static uint32_t LibHex(uint32_t value, uint32_t digits) {
    struct OutDesc* d = Bound();
    uint8_t out[8];
    if (d == 0) return value;
    HexDigits(out, value, digits);
    AppendText(d, out, digits, 0);
    return value;
}

uint32_t STDCALL RefOht(uint32_t value) {
    return LibHex(value, 1);
}

uint32_t STDCALL RefOhb(uint32_t value) {
    return LibHex(value, 2);
}

uint32_t STDCALL RefOhw(uint32_t value) {
    return LibHex(value, 4);
}

uint32_t STDCALL RefOhd(uint32_t value) {
    struct OutDesc* d = Bound();
    uint8_t out[9];
    if (d == 0) return value;
    HexDigits(out, value, 8);
    out[8] = ' ';
    AppendText(d, out, 9, 0);
    return value;
}

uint32_t STDCALL RefOin(uint32_t value) {
    struct OutDesc* d = Bound();
    uint8_t out[11];
    if (d != 0) AppendText(d, out, DecimalDigits(out, value), 0);
    return value;
}

uint32_t STDCALL RefSay(uint32_t value, const char* text) {
    struct OutDesc* d = Bound();
    uint32_t n = 0;
    if (d == 0) return value;
    while (text[n] != 0) n++;
    AppendText(d, (const uint8_t*)text, n, value >> 8 & 0xFF);
    return value;
}

uint32_t STDCALL RefClr(uint32_t value) {
    struct OutDesc* d = Bound();
    if (d == 0) return value;
    if (bound_window != 0) StandInInvalidateRect(bound_window, 0, 1);
    d->length = 0;
    return value;
}

uint32_t STDCALL RefClx(uint32_t value) {
    struct OutDesc* d = Bound();
    if (d != 0) d->length = 0;
    return value;
}

uint32_t STDCALL RefNew(uint32_t value) {
    static const uint8_t line_end[2] = {13, 10};
    struct OutDesc* d = Bound();
    if (d == 0) return value;
    if (d->mode == ByteMode)
        AppendText(d, line_end, 2, 0);
    else
        AppendBlanks(d, LIB_ROW_CELLS - d->length / 2 % LIB_ROW_CELLS);
    return value;
}

uint32_t STDCALL RefFreshl(uint32_t value) {
    struct OutDesc* d = Bound();
    uint32_t left;
    if (d == 0 || d->length >= LIB_COUNT_LIMIT) return value;
    left = LIB_COUNT_LIMIT - d->length;
    AppendBlanks(d, d->mode == ByteMode ? left : (left + 1) / 2);
    return value;
}

// The runtime: one buffer, each byte stored while it fits.
struct OutBuf RefOutBuf;

void RefInitOutput(void) {
    RefOutBuf.data = (uint8_t*)StandInGlobalAlloc(0, OUTPUT_CAPACITY);
    RefOutBuf.length = 0;
}

static void PutRun(const uint8_t* text, uint32_t n) {
    uint32_t length = RefOutBuf.length, room, i;
    if (RefOutBuf.data == 0) return;
    room = length < OUTPUT_CAPACITY ? OUTPUT_CAPACITY - length : 0;
    if (n > room) n = room;
    for (i = 0; i < n; i++) RefOutBuf.data[length + i] = text[i];
    RefOutBuf.length = length + n;
}

uint32_t RefPutChar(uint32_t value) {
    uint32_t length = RefOutBuf.length;
    if (RefOutBuf.data != 0 && length < OUTPUT_CAPACITY) {
        RefOutBuf.data[length] = (uint8_t)value;
        RefOutBuf.length = length + 1;
    }
    return value;
}

void RefPutSpace(void) {
    RefPutChar(' ');
}

static uint32_t PutHex(uint32_t value, uint32_t digits) {
    uint8_t out[8];
    HexDigits(out, value, digits);
    PutRun(out, digits);
    return value;
}

uint32_t RefPutHexDigit(uint32_t value) {
    return PutHex(value, 1);
}

uint32_t RefPutHexByte(uint32_t value) {
    return PutHex(value, 2);
}

uint32_t RefPutHexWord(uint32_t value) {
    return PutHex(value, 4);
}

uint32_t RefPutHexDword(uint32_t value) {
    uint8_t out[9];
    HexDigits(out, value, 8);
    out[8] = ' ';
    PutRun(out, 9);
    return value;
}

uint32_t RefPutDecimal(uint32_t value) {
    uint8_t out[11];
    PutRun(out, DecimalDigits(out, value));
    return value;
}

void RefPutNewline(void) {
    static const uint8_t line_end[2] = {13, 10};
    PutRun(line_end, 2);
}

void RefClearOutput(struct OutBuf* buffer) {
    uint32_t i;
    if (buffer->data == 0) return;
    for (i = 0; i < OUTPUT_CAPACITY; i++) buffer->data[i] = ' ';
    buffer->length = 0;
}

void RefPutText(const char* text) {
    uint32_t n = 0;
    while (text[n] != 0) n++;
    PutRun((const uint8_t*)text, n);
}

void RefPutText2(const char* text) {
    RefPutText(text);
}

// The bytes before the first control byte, at most `count`.
static void PutPrintable(const uint8_t* text, int32_t count) {
    int32_t n = 0;
    while (n < count && text[n] >= 32) n++;
    PutRun(text, (uint32_t)n);
}

void RefPutCounted(const char* text, int32_t count) {
    PutPrintable((const uint8_t*)text, count);
}

void RefPutLengthPrefixed(const uint8_t* text) {
    PutPrintable(text + 1, text[0]);
}

// Runs of printable bytes; a TAB before a printable byte is dropped, any
// other control byte ends the line.
void RefPutLine(const char* text) {
    const uint8_t* t = (const uint8_t*)text;
    for (;;) {
        uint32_t n = 0;
        while (t[n] >= 32) n++;
        PutRun(t, n);
        if (t[n] != '\t' || t[n + 1] < 32) return;
        t += n + 1;
    }
}

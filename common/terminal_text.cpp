#include "terminal_text.h"

namespace {

// The characters shown as "<U+XXXX>" besides the C1 controls: first and
// last of each range.
const uint32_t kControlRanges[][2] = {
    {0x061C, 0x061C},  // Arabic letter mark
    {0x200E, 0x200F},  // left-to-right and right-to-left marks
    {0x2028, 0x202E},  // line and paragraph separators, bidirectional embeddings and overrides
    {0x2066, 0x2069},  // bidirectional isolates
    {0xFDD0, 0xFDEF},  // noncharacters
};

bool ShownAsCodePoint(uint32_t c) {
    if (c >= 0x80 && c < 0xA0) return true;
    if ((c & 0xFFFE) == 0xFFFE) return true;  // U+FFFE, U+FFFF and their twins in every plane
    for (const auto& range : kControlRanges)
        if (c >= range[0] && c <= range[1]) return true;
    return false;
}

// The length of the UTF-8 sequence at `p` and the character it gives; 0
// where the bytes are no UTF-8.
uint32_t Utf8(const unsigned char* p, size_t left, uint32_t* character) {
    uint32_t length = p[0] >= 0xF8 ? 0 : p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || length > left) return 0;
    uint32_t c = p[0] & (0x7Fu >> length);
    for (uint32_t i = 1; i < length; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = c << 6 | (p[i] & 0x3Fu);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *character = c;
    return length;
}

const char kHex[] = "0123456789ABCDEF";

uint32_t Hex(char* to, uint32_t value, uint32_t digits) {
    for (uint32_t i = 0; i < digits; i++) to[i] = kHex[(value >> (4 * (digits - 1 - i))) & 0xF];
    return digits;
}

}  // namespace

TerminalChar ReadTerminalChar(const char* p, size_t left, uint32_t column) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(p);
    TerminalChar c = {1, bytes[0], 0, {}};
    if (bytes[0] == '\t') {
        c.length = TERMINAL_TAB_STOP - column % TERMINAL_TAB_STOP;
        for (uint32_t i = 0; i < c.length; i++) c.form[i] = ' ';
    } else if (bytes[0] < 0x20 || bytes[0] == 0x7F) {
        c.form[0] = '^';
        c.form[1] = static_cast<char>(bytes[0] ^ 0x40);
        c.length = 2;
    } else if (bytes[0] >= 0x80) {
        c.taken = Utf8(bytes, left, &c.character);
        if (c.taken == 0) {
            c.taken = 1;
            c.form[0] = '\\';
            c.form[1] = 'x';
            c.length = 2 + Hex(c.form + 2, bytes[0], 2);
        } else if (ShownAsCodePoint(c.character)) {
            const char* start = "<U+";
            for (c.length = 0; start[c.length] != 0; c.length++) c.form[c.length] = start[c.length];
            c.length += Hex(c.form + c.length, c.character, c.character > 0xFFFFF ? 6 : c.character > 0xFFFF ? 5 : 4);
            c.form[c.length++] = '>';
        }
    }
    return c;
}

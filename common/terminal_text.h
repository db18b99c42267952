// How a text from elsewhere (a message box's text, a line of a source that a
// compiler quotes, a path) reaches a terminal: character by character, each
// either as its own bytes or in a visible form, so that nothing in the text
// can act on the terminal. One rule for every such text:
//   - a TAB goes on to the next column of 8, in blanks;
//   - the other control bytes (C0 and DEL) in caret form: "^[", "^@", "^?";
//   - a byte that is no UTF-8 (a stray continuation byte, a sequence cut
//     short, a longer form than needed, a surrogate, a value past U+10FFFF)
//     as its value: "\xE9";
//   - a character that a terminal may take as a control or that moves or
//     reorders the text around it as its code point: "<U+009B>". These are
//     the C1 controls, the line and paragraph separators, the marks and
//     embeddings of bidirectional text, and the noncharacters;
//   - every other character as its own bytes.
// No library is called, so that every build can link it.
#pragma once
#include <stddef.h>
#include <stdint.h>

enum : uint32_t { TERMINAL_TAB_STOP = 8, TERMINAL_FORM_SIZE = 12 };

struct TerminalChar {
    uint32_t taken;      // bytes of the text that the character takes (1 at least)
    uint32_t character;  // its code point, where the bytes are UTF-8
    uint32_t length;     // bytes of `form`; 0 when the text's own bytes are shown
    char form[TERMINAL_FORM_SIZE];  // the visible form, ASCII: one column a byte
};

// The character at `p`, `left` bytes before the end of the text (at least
// 1), that lands at `column` (which places a TAB).
TerminalChar ReadTerminalChar(const char* p, size_t left, uint32_t column);

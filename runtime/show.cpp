// The output buffer shown in a message box. Apart from the six boxes, so that
// a program that asks questions and never shows output takes none of the
// buffer's code, nor the allocation that it imports.
#include "platform.h"
#include "runtime.h"

// A box handed too long a text may fail (32-bit Wine 8.0 faults from 32,767
// characters on), so for the box the text ends at OUTPUT_SHOWN_LIMIT: a zero
// byte stands there while the box is shown, then the byte it stood in for is
// put back, leaving the buffer as the appended zero byte left it. A window
// procedure of the program may run while the box is up; a byte that it
// stored there meanwhile is kept.
void ShowOutput(const char* caption) {
    PutChar(0);
    uint8_t* text = OutBlock.block;
    if (text == nullptr) {
        MessageBoxA(nullptr, "", caption, MB_OK);
        return;
    }
    uint8_t kept = text[OUTPUT_SHOWN_LIMIT];
    text[OUTPUT_SHOWN_LIMIT] = 0;
    MessageBoxA(nullptr, reinterpret_cast<const char*>(text), caption, MB_OK);
    if (text[OUTPUT_SHOWN_LIMIT] == 0) text[OUTPUT_SHOWN_LIMIT] = kept;
}

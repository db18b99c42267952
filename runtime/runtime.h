// The program runtime: what every program of the language is linked with.
// Routines have C linkage and the platform's default C calling convention;
// programs call them by these names. Valid as C (C99 on) and as C++. Texts are
// bytes in the ANSI code page.
#pragma once
#include <stdint.h>
#include "memblock.h"

#if defined(_MSC_VER) && !defined(__clang__)
#define RUNTIME_NORETURN __declspec(noreturn)
#else
#define RUNTIME_NORETURN __attribute__((noreturn))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Message boxes: text first, caption second. The answer routines give back
// the answer as it comes, 0 (no box shown) included; MsgOk drops it.

// An OK box; returns once it is closed.
void MsgOk(const char* text, const char* caption);
// An OK/Cancel box: 1 (OK) or 2 (Cancel).
int32_t MsgOkCancel(const char* text, const char* caption);
// An Abort/Retry/Ignore box: 3, 4 or 5.
int32_t MsgAbortRetryIgnore(const char* text, const char* caption);
// A Yes/No/Cancel box: 6 (Yes), 7 (No) or 2 (Cancel).
int32_t MsgYesNoCancel(const char* text, const char* caption);
// A Yes/No box: 6 (Yes) or 7 (No).
int32_t MsgYesNo(const char* text, const char* caption);
// A Retry/Cancel box: 4 (Retry) or 2 (Cancel).
int32_t MsgRetryCancel(const char* text, const char* caption);

// Starts a command line and returns without waiting; a program that cannot
// be started is passed over in silence. A line of the interpreter's own
// (copy, del, move, ren, type) goes to "cmd /c" when no program of its name
// is found, if it holds none of & | < > ^ % or a line break.
void RunCommand(const char* line);

// Ends the process with exit code 0.
RUNTIME_NORETURN void ExitProgram(void);

// The output buffer: a 65,536-byte block and the bytes appended to it.
#ifdef __cplusplus
enum : uint32_t { OUTPUT_CAPACITY = 0x10000 };
#else
#define OUTPUT_CAPACITY 0x10000u
#endif

struct OutBuf {
    uint8_t* data;    // first byte of the buffer
    uint32_t length;  // bytes appended since the length was last set to 0
};

// The program reaches both records by name. The variable OutBuf hides its
// type, so the type is spelled `struct OutBuf` from here on.
extern struct MemBlock OutBlock;
extern struct OutBuf OutBuf;

// Each routine that takes a value gives it back unchanged.

// Obtains a new 65,536-byte block for the buffer and sets the length to 0; call it before any output.
void InitOutput(void);
// Appends one byte, the value's low 8 bits.
uint32_t PutChar(uint32_t value);
// Appends one blank.
void PutSpace(void);
// Appends one hexadecimal digit for bits 0-3.
uint32_t PutHexDigit(uint32_t value);
// Appends two hexadecimal digits for bits 0-7.
uint32_t PutHexByte(uint32_t value);
// Appends four hexadecimal digits for bits 0-15.
uint32_t PutHexWord(uint32_t value);
// Appends eight hexadecimal digits and a blank.
uint32_t PutHexDword(uint32_t value);
// Appends the value in unsigned decimal and a blank.
uint32_t PutDecimal(uint32_t value);
// Appends CR LF.
void PutNewline(void);
// Fills the whole block with blanks and sets the length to 0; pass &OutBuf.
void ClearOutput(struct OutBuf* buffer);

// Appends the text up to its zero byte.
void PutText(const char* text);
// The same as PutText.
void PutText2(const char* text);
// Appends at most `count` bytes, stopping before the first control byte (below 32).
void PutCounted(const char* text, int32_t count);
// Appends at most text[0] bytes from text[1] on, stopping before the first control byte.
void PutLengthPrefixed(const uint8_t* text);
// Appends the line up to its first control byte, dropping a single TAB.
void PutLine(const char* text);
// Appends a zero byte and shows the buffer's text in an OK box with this caption.
void ShowOutput(const char* caption);

#ifdef __cplusplus
}
#endif

// The program runtime: what every program of the language is linked with.
// Routines have C linkage and, on 32-bit Windows, the cdecl convention
// (RUNTIME_CALL), whatever the program's default; programs call them by these
// names. Valid as C (C99 on) and as C++ (C++11 on). Texts are bytes in the
// ANSI code page. doc/reference.md describes every routine. A program runs
// on one thread.
#pragma once
#include <stdint.h>
#include "kvtools_version.h"
#include "memblock.h"

#if defined(_MSC_VER) && !defined(__clang__)
#define RUNTIME_NORETURN __declspec(noreturn)
#else
#define RUNTIME_NORETURN __attribute__((noreturn))
#endif

// The answers of the message boxes, as the platform numbers them. A program
// that also includes the platform's own header gets the same values from it.
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Message boxes: text first, caption second. The answer routines give back
// the answer as it comes, 0 (no box shown) included; MsgOk drops it.

// An OK box; returns once it is closed.
void RUNTIME_CALL MsgOk(const char* text, const char* caption);
// An OK/Cancel box: 1 (OK) or 2 (Cancel).
int32_t RUNTIME_CALL MsgOkCancel(const char* text, const char* caption);
// An Abort/Retry/Ignore box: 3, 4 or 5.
int32_t RUNTIME_CALL MsgAbortRetryIgnore(const char* text, const char* caption);
// A Yes/No/Cancel box: 6 (Yes), 7 (No) or 2 (Cancel).
int32_t RUNTIME_CALL MsgYesNoCancel(const char* text, const char* caption);
// A Yes/No box: 6 (Yes) or 7 (No).
int32_t RUNTIME_CALL MsgYesNo(const char* text, const char* caption);
// A Retry/Cancel box: 4 (Retry) or 2 (Cancel).
int32_t RUNTIME_CALL MsgRetryCancel(const char* text, const char* caption);

// Starts a command line and returns without waiting; a program that cannot
// be started is passed over in silence. Only when the platform's starter
// answers 2 (no program of that name), the line's first word (at its first
// character, in any case, followed by a blank or the end) is one of the
// interpreter's own copy, del, move, ren or type, the line holds none of
// & | < > ^ % CR LF, and it has at most 8,184 characters, is "cmd /c <line>"
// started instead. That line is built in one static buffer, so calls must not
// overlap (every program runs on one thread).
void RUNTIME_CALL RunCommand(const char* line);

// Ends the process with exit code 0.
RUNTIME_NORETURN void RUNTIME_CALL ExitProgram(void);

// The output buffer: a 65,536-byte block and the bytes appended to it.
// ShowOutput's box shows at most OUTPUT_SHOWN_LIMIT bytes of it: longer texts
// fail in some message boxes (32-bit Wine 8.0 faults from 32,767 on).
#ifdef __cplusplus
enum : uint32_t { OUTPUT_CAPACITY = 0x10000, OUTPUT_SHOWN_LIMIT = 16384 };
#else
#define OUTPUT_CAPACITY 0x10000u
#define OUTPUT_SHOWN_LIMIT 16384u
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
void RUNTIME_CALL InitOutput(void);
// Appends one byte, the value's low 8 bits.
uint32_t RUNTIME_CALL PutChar(uint32_t value);
// Appends one blank.
void RUNTIME_CALL PutSpace(void);
// Appends one hexadecimal digit for bits 0-3.
uint32_t RUNTIME_CALL PutHexDigit(uint32_t value);
// Appends two hexadecimal digits for bits 0-7.
uint32_t RUNTIME_CALL PutHexByte(uint32_t value);
// Appends four hexadecimal digits for bits 0-15.
uint32_t RUNTIME_CALL PutHexWord(uint32_t value);
// Appends eight hexadecimal digits and a blank.
uint32_t RUNTIME_CALL PutHexDword(uint32_t value);
// Appends the value in unsigned decimal and a blank.
uint32_t RUNTIME_CALL PutDecimal(uint32_t value);
// Appends CR LF.
void RUNTIME_CALL PutNewline(void);
// Fills the whole block with blanks and sets the length to 0; pass &OutBuf.
void RUNTIME_CALL ClearOutput(struct OutBuf* buffer);

// Appends the text up to its zero byte.
void RUNTIME_CALL PutText(const char* text);
// The same as PutText.
void RUNTIME_CALL PutText2(const char* text);
// Appends at most `count` bytes, stopping before the first control byte (below 32).
void RUNTIME_CALL PutCounted(const char* text, int32_t count);
// Appends at most text[0] bytes from text[1] on, stopping before the first control byte.
void RUNTIME_CALL PutLengthPrefixed(const uint8_t* text);
// Appends the line up to its first control byte. A TAB is dropped and the
// byte after it taken as it is: "A\tB" appends AB, while a TAB followed by a
// second TAB or by any other control byte ends the line there.
void RUNTIME_CALL PutLine(const char* text);
// Appends a zero byte and shows the buffer's text, up to its first zero byte
// and at most OUTPUT_SHOWN_LIMIT bytes, in an OK box with this caption. The
// buffer is left as the appended zero byte leaves it.
void RUNTIME_CALL ShowOutput(const char* caption);

#ifdef __cplusplus
}
#endif

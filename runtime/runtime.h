// The program runtime: what every program of the language is linked with.
// Routines have C linkage; programs call them by these names.
#pragma once
#include <stdint.h>
#include "memblock.h"

#ifdef __cplusplus
extern "C" {
#endif

// Message boxes: text first, caption second. The answer routines give back
// the answer as it comes, 0 (no box shown) included; MsgOk drops it.
void MsgOk(const char* text, const char* caption);
int32_t MsgOkCancel(const char* text, const char* caption);
int32_t MsgAbortRetryIgnore(const char* text, const char* caption);
int32_t MsgYesNoCancel(const char* text, const char* caption);
int32_t MsgYesNo(const char* text, const char* caption);
int32_t MsgRetryCancel(const char* text, const char* caption);

// Starts a command line and returns without waiting; a program that cannot
// be started is passed over in silence.
void RunCommand(const char* line);

// Ends the process with exit code 0.
__attribute__((noreturn)) void ExitProgram(void);

// The output buffer: a 65,536-byte block and the bytes appended to it.
enum : uint32_t { OUTPUT_CAPACITY = 0x10000 };

struct OutBuf {
    uint8_t* data;    // first byte of the buffer
    uint32_t length;  // bytes appended since the length was last set to 0
};

// The program reaches both records by name. The variable OutBuf hides its
// type, so the type is spelled `struct OutBuf` from here on.
extern struct MemBlock OutBlock;
extern struct OutBuf OutBuf;

void InitOutput(void);
uint32_t PutChar(uint32_t value);
void PutSpace(void);
uint32_t PutHexDigit(uint32_t value);
uint32_t PutHexByte(uint32_t value);
uint32_t PutHexWord(uint32_t value);
uint32_t PutHexDword(uint32_t value);
uint32_t PutDecimal(uint32_t value);
void PutNewline(void);
void ClearOutput(struct OutBuf* buffer);

void PutText(const char* text);
void PutText2(const char* text);
void PutCounted(const char* text, int32_t count);
void PutLengthPrefixed(const uint8_t* text);
void PutLine(const char* text);
void ShowOutput(const char* caption);

#ifdef __cplusplus
}
#endif

// Plain C references for the shipped routines (references.c): the same
// contracts, written the obvious way. lib's are stdcall and the runtime's
// cdecl, as the shipped files' are; each works on a descriptor or buffer of
// its own, bound as the shipped ones are.
#pragma once
#include <stdint.h>

#include "lib.h"
#include "runtime.h"
#include "stand_ins.h"

#ifdef __cplusplus
extern "C" {
#endif

uint32_t STDCALL RefOutInit(void* window, struct OutDesc* desc);
uint32_t STDCALL RefOch(uint32_t value);
uint32_t STDCALL RefOht(uint32_t value);
uint32_t STDCALL RefOhb(uint32_t value);
uint32_t STDCALL RefOhw(uint32_t value);
uint32_t STDCALL RefOhd(uint32_t value);
uint32_t STDCALL RefOin(uint32_t value);
uint32_t STDCALL RefSay(uint32_t value, const char* text);
uint32_t STDCALL RefClr(uint32_t value);
uint32_t STDCALL RefClx(uint32_t value);
uint32_t STDCALL RefNew(uint32_t value);
uint32_t STDCALL RefFreshl(uint32_t value);

// The runtime's buffer, as OutBuf is the shipped runtime's.
extern struct OutBuf RefOutBuf;
void RefInitOutput(void);
uint32_t RefPutChar(uint32_t value);
void RefPutSpace(void);
uint32_t RefPutHexDigit(uint32_t value);
uint32_t RefPutHexByte(uint32_t value);
uint32_t RefPutHexWord(uint32_t value);
uint32_t RefPutHexDword(uint32_t value);
uint32_t RefPutDecimal(uint32_t value);
void RefPutNewline(void);
void RefClearOutput(struct OutBuf* buffer);
void RefPutText(const char* text);
void RefPutText2(const char* text);
void RefPutCounted(const char* text, int32_t count);
void RefPutLengthPrefixed(const uint8_t* text);
void RefPutLine(const char* text);

#ifdef __cplusplus
}
#endif

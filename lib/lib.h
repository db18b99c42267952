// Text output for a program that owns a window. The caller owns an OutDesc,
// binds it and its window with OutInit, appends output through the other
// exports and paints from the descriptor's data and length itself.
//
// Valid as C (C99 on) and as C++ (C++11 on). On 32-bit Windows every export
// is stdcall (LIB_CALL), whatever the caller's default, so a caller's
// references carry the decorated names (_OutInit@8); the import libraries map
// them to the DLL's undecorated exports. Texts are bytes in the ANSI code
// page. doc/reference.md describes every export.
//
// lib reads the descriptor at every call and keeps no lock: the caller leaves
// data and length alone, and makes its calls from one thread at a time.
#pragma once

// lib's limits, by which a caller paints. OutInit gives the descriptor a
// block of LIB_BLOCK_SIZE bytes. In ByteMode a character is stored only while
// the length is below LIB_STORE_LIMIT; in either mode the output never takes
// the length past LIB_COUNT_LIMIT (past the store limit a character is
// counted and not stored). A CellMode row holds LIB_ROW_CELLS cells. Plain
// numbers, so that assembly reads them too.
#define LIB_BLOCK_SIZE 65536
#define LIB_STORE_LIMIT 2000
#define LIB_COUNT_LIMIT 6144
#define LIB_ROW_CELLS 80

#if !defined(__ASSEMBLER__)
#include <stdint.h>
#include "kvtools_version.h"

#if defined(_WIN32)
#define LIB_CALL __stdcall
// lib's own sources define LIB_BUILDING; a caller imports the exports.
#if defined(LIB_BUILDING)
#define LIB_EXPORT
#else
#define LIB_EXPORT __declspec(dllimport)
#endif
#else
#define LIB_CALL
#define LIB_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Data address, length in bytes, mode: consecutive, in this order (12 bytes
// on 32-bit Windows, 16 on 64-bit Windows). The caller sets the mode; the
// library writes the other two.
struct OutDesc {
    uint8_t* data;
    uint32_t length;
    uint32_t mode;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(struct OutDesc) == 12, "three consecutive 32-bit fields");
#else
typedef char OutDescHasThree32BitFields[sizeof(struct OutDesc) == 12 ? 1 : -1];
#endif
#endif

// The mode. ByteMode (all bits set): one byte a character, CR LF line ends.
// CellMode, or any other value: 16-bit cells (character, then attribute) in
// rows of LIB_ROW_CELLS.
#ifdef __cplusplus
enum : uint32_t { ByteMode = 0xFFFFFFFFu, CellMode = 0 };
#else
#define ByteMode 0xFFFFFFFFu
#define CellMode 0u
#endif

// Binds the window and the descriptor, gives the descriptor a new block of LIB_BLOCK_SIZE bytes and
// length 0; returns 0.
LIB_EXPORT uint32_t LIB_CALL OutInit(void* window, struct OutDesc* desc);

// Every output export below takes an output value and gives it back unchanged.

// Appends one character (bits 0-7), in CellMode with bits 8-15 as its attribute.
LIB_EXPORT uint32_t LIB_CALL Och(uint32_t value);
// Appends one hexadecimal digit for bits 0-3.
LIB_EXPORT uint32_t LIB_CALL Oht(uint32_t value);
// Appends two hexadecimal digits for bits 0-7.
LIB_EXPORT uint32_t LIB_CALL Ohb(uint32_t value);
// Appends four hexadecimal digits for bits 0-15.
LIB_EXPORT uint32_t LIB_CALL Ohw(uint32_t value);
// Appends eight hexadecimal digits and a blank.
LIB_EXPORT uint32_t LIB_CALL Ohd(uint32_t value);
// Appends the value in unsigned decimal and a blank.
LIB_EXPORT uint32_t LIB_CALL Oin(uint32_t value);
// Appends the text up to its zero byte; in CellMode each cell takes bits 8-15 of value as its attribute.
LIB_EXPORT uint32_t LIB_CALL Say(uint32_t value, const char* text);
// Asks the bound window, if any, to repaint (all of it, erased), then sets the length to 0.
LIB_EXPORT uint32_t LIB_CALL Clr(uint32_t value);
// Sets the length to 0, with no repaint.
LIB_EXPORT uint32_t LIB_CALL Clx(uint32_t value);
// Ends the line: CR LF in ByteMode, blanks up to the next row of LIB_ROW_CELLS cells in CellMode.
LIB_EXPORT uint32_t LIB_CALL New(uint32_t value);
// Appends blanks until the length is LIB_COUNT_LIMIT.
LIB_EXPORT uint32_t LIB_CALL Freshl(uint32_t value);
// Returns 12345678 in every state, so that a caller can test that it has bound lib.
LIB_EXPORT uint32_t LIB_CALL DllTest(void);
// The entry point that the loader calls; returns 1 and does nothing else.
LIB_EXPORT int32_t LIB_CALL LibMain(void* instance, uint32_t reason, void* reserved);
// The 16-bit style exit procedure: ignores its argument and returns 1.
LIB_EXPORT uint32_t LIB_CALL Wep(uint32_t value);

#ifdef __cplusplus
}
#endif
#endif  // !__ASSEMBLER__

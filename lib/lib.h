// Text output for a program that owns a window. The caller owns an OutDesc,
// binds it and its window with OutInit, appends output through the other
// exports and paints from the descriptor's data and length itself.
#pragma once
#include <stdint.h>

#if defined(_WIN32)
#define LIB_CALL __attribute__((stdcall))
#define LIB_EXPORT
#else
#define LIB_CALL
#define LIB_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Data address, length in bytes, mode: consecutive, in this order. The caller
// sets the mode; the library writes the other two.
struct OutDesc {
    uint8_t* data;
    uint32_t length;
    uint32_t mode;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(struct OutDesc) == 12, "three consecutive 32-bit fields");
#endif

// All bits set: one byte a character, CR LF line ends. Any other mode value
// stores 16-bit cells (character, then attribute) in rows of 80.
enum : uint32_t { ByteMode = 0xFFFFFFFFu };

// Every output export takes an output value and gives it back unchanged.
LIB_EXPORT uint32_t LIB_CALL OutInit(void* window, struct OutDesc* desc);
LIB_EXPORT uint32_t LIB_CALL Och(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL Oht(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL Ohb(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL Ohw(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL Ohd(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL Oin(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL Say(uint32_t value, const char* text);
LIB_EXPORT uint32_t LIB_CALL Clr(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL Clx(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL New(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL Freshl(uint32_t value);
LIB_EXPORT uint32_t LIB_CALL DllTest(void);
LIB_EXPORT int32_t LIB_CALL LibMain(void* instance, uint32_t reason, void* reserved);
LIB_EXPORT uint32_t LIB_CALL Wep(uint32_t value);

#ifdef __cplusplus
}
#endif

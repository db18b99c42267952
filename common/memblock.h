// A memory block record and the one routine that fills it. Valid as C (C99
// on) and as C++ (C++11 on).
#pragma once
#include <stdint.h>

// The runtime's routines are cdecl on 32-bit Windows, spelt out so that a
// program compiled with another default (stdcall, /Gz) still links them.
#if defined(_WIN32) && !defined(_WIN64)
#define RUNTIME_CALL __cdecl
#else
#define RUNTIME_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Address first, then size: programs of the language read the fields in this
// order. On 32-bit Windows both are 32-bit fields.
struct MemBlock {
    uint8_t* block;
    uint32_t size;
};

// Obtains a fixed block of `size` bytes and records it in `mb`. The address is
// recorded as it comes: a failed allocation leaves a null block address.
uint8_t* RUNTIME_CALL AllocBlock(uint32_t size, struct MemBlock* mb);

#ifdef __cplusplus
}
#endif

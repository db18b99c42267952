// A memory block record and the one routine that fills it. Valid as C and C++.
#pragma once
#include <stdint.h>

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
uint8_t* AllocBlock(uint32_t size, struct MemBlock* mb);

#ifdef __cplusplus
}
#endif

/*
 * Records a fixed GlobalAlloc block and its requested size in a MemBlock.
 */
#include "memblock.h"
#include "platform.h"

uint8_t* AllocBlock(uint32_t size, MemBlock* mb) {
    mb->size = size;
    mb->block = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED, size));
    return mb->block;
}

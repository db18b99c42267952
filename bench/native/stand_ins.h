// The platform calls that the shipped files import, as this program answers
// them (time_table.cpp): the shipped files reach them through their import
// slots, the references directly. stdcall, as on 32-bit Windows.
#pragma once
#include <stdint.h>

#define STDCALL __attribute__((stdcall))

#ifdef __cplusplus
extern "C" {
#endif

// A block of `size` bytes, 4,096-aligned, never freed.
void* STDCALL StandInGlobalAlloc(uint32_t flags, uint32_t size);
// Counts the repaint requests; returns 1.
int32_t STDCALL StandInInvalidateRect(void* window, const void* rect, int32_t erase);

#ifdef __cplusplus
}
#endif

/* The C library routines that clang emits calls to itself, with no C
 * library to link: memset for a zeroed local record or array ("= {0}"),
 * memcpy for a copy of a large record. Compiled with -ffreestanding, as
 * every file of a program without the C runtime, clang does not turn these
 * loops back into calls of themselves. */
#include <stddef.h>

/* cdecl whatever the program's default (-mrtd, /Gz), as clang calls them. */
void* __cdecl memset(void* to, int value, size_t count);
void* __cdecl memcpy(void* to, const void* from, size_t count);

void* __cdecl memset(void* to, int value, size_t count) {
    unsigned char* bytes = (unsigned char*)to;
    while (count-- > 0) *bytes++ = (unsigned char)value;
    return to;
}

void* __cdecl memcpy(void* to, const void* from, size_t count) {
    unsigned char* bytes = (unsigned char*)to;
    const unsigned char* source = (const unsigned char*)from;
    while (count-- > 0) *bytes++ = *source++;
    return to;
}

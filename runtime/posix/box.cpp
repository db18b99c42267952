/*
 * A POSIX host shows no box: every call answers 0.
 */
#include "platform.h"

int32_t MessageBoxA(void*, const char*, const char*, uint32_t) {
    return 0;
}

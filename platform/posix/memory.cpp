// Memory blocks on a Linux host: never freed, as on the platform, where a
// fixed block stays until the process ends.
#include <stdlib.h>

#include "platform.h"

void* GlobalAlloc(uint32_t, size_t size) {
    return malloc(size);
}

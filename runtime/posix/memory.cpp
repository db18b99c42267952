// Memory, repaint requests and the process end, as a Linux program has them.
#include <stdlib.h>

#include "platform.h"
#include "standin.h"

RepaintRecord StandInRepaints;

void* GlobalAlloc(uint32_t, size_t size) {
    return malloc(size);
}

int32_t InvalidateRect(void* window, const void*, int32_t) {
    StandInRepaints.count++;
    StandInRepaints.lastWindow = window;
    return 1;
}

void ExitProcess(uint32_t code) {
    exit(static_cast<int>(code));
}

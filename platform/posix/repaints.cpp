// Repaint requests on a Linux host, where there are no windows: each one is
// counted, with the window it named.
#include "platform.h"
#include "repaints.h"

RepaintRecord StandInRepaints;

int32_t InvalidateRect(void* window, const void*, int32_t) {
    StandInRepaints.count++;
    StandInRepaints.lastWindow = window;
    return 1;
}

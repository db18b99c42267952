// Repaint requests on a Linux host, where there are no windows: each one is
// counted.
#include "platform.h"
#include "repaints.h"

RepaintRecord StandInRepaints;

int32_t InvalidateRect(void*, const void*, int32_t) {
    StandInRepaints.count++;
    return 1;
}

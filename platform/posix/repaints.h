// What the POSIX stand-in records of repaint requests, for host callers and
// tests; there are no windows to repaint on the host.
#pragma once
#include <stdint.h>

struct RepaintRecord {
    uint32_t count;  // requests so far
};

extern "C" RepaintRecord StandInRepaints;

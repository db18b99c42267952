// exit, not _exit: what a program wrote to its standard streams is flushed.
#include <stdlib.h>

#include "platform.h"

void ExitProcess(uint32_t code) {
    exit(static_cast<int>(code));
}

// The end of the process, as a Linux program has it.
#include <stdlib.h>

#include "platform.h"

void ExitProcess(uint32_t code) {
    exit(static_cast<int>(code));
}

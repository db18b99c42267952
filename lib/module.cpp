// The module's own exports: the entry point that the loader calls, the exit
// routine and the test value.
#include "lib.h"

uint32_t DllTest(void) {
    return 12345678;
}

int32_t LibMain(void*, uint32_t, void*) {
    return 1;
}

uint32_t Wep(uint32_t) {
    return 1;
}

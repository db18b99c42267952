/*
 * A POSIX host starts nothing: every line answers not found.
 */
#include "platform.h"

uint32_t WinExec(const char*, uint32_t) {
    return START_FILE_NOT_FOUND;
}

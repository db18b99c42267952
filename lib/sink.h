// Internal to the library: appends one blank through Och.
#pragma once
#include <stdint.h>

uint32_t Osp(uint32_t value);

// Binding, the character sink Och and what is built directly on it: blanks,
// line ends, filling and clearing.
#include "lib.h"
#include "memblock.h"
#include "platform.h"
#include "sink.h"

static void* boundWindow;
static struct MemBlock libBlock;
struct OutDesc* boundDesc;

uint32_t OutInit(void* window, struct OutDesc* desc) {
    boundWindow = window;
    boundDesc = desc;
    desc->data = AllocBlock(BLOCK_SIZE, &libBlock);
    desc->length = 0;
    return 0;
}

uint32_t Och(uint32_t value) {
    struct OutDesc* d = Target();
    if (d != nullptr) d->length = StoreChar(d->data, d->length, d->mode, value);
    return value;
}

uint32_t New(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    if (d->mode == ByteMode) {
        Och('\r');
        Och('\n');
    } else {
        uint32_t cells = d->length / 2;
        for (uint32_t n = ROW_CELLS - cells % ROW_CELLS; n != 0; n--) Och(' ');
    }
    return value;
}

uint32_t Freshl(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint8_t* data = d->data;
    uint32_t length = d->length;
    uint32_t mode = d->mode;
    // Eight characters a turn of the loop where speed is asked for; a build
    // for size keeps the plain loop.
#pragma GCC unroll 8
    while (length < COUNT_LIMIT) length = Osp(data, length, mode);
    d->length = length;
    return value;
}

// Before OutInit no window is bound: a repaint request then would carry a
// null handle, which asks the platform to repaint every window.
uint32_t Clr(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    InvalidateRect(boundWindow, nullptr, 1);
    d->length = 0;
    return value;
}

uint32_t Clx(uint32_t value) {
    struct OutDesc* d = Target();
    if (d != nullptr) d->length = 0;
    return value;
}

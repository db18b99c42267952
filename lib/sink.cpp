// Binding, the character sink Och and what is built directly on it: blanks,
// line ends, filling and clearing.
#include "lib.h"
#include "memblock.h"
#include "platform.h"
#include "sink.h"
#include "unroll.h"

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
    if (d != nullptr) d->length = static_cast<uint32_t>(StoreChar(d->data, d->length, d->mode, value));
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
    uintptr_t length = d->length;
    uint32_t mode = d->mode;
    // The fill is split where the store's bounds checks change, so that in
    // each part their outcome is known: in ByteMode blanks are stored up to
    // 2000 and only counted from there, a count the compiler closes without a
    // loop; in CellMode whole cells go in while two bytes are left to count, a
    // fill the compiler makes of wide stores, and one more when the length is
    // odd.
    if (mode == ByteMode) {
        while (length < STORE_LIMIT) length = StoreBlank(data, length, ByteMode);
        while (length < COUNT_LIMIT) length = StoreBlank(data, length, ByteMode);
    } else {
        UNROLL(4)
        while (length < COUNT_LIMIT - 1) length = StoreBlank(data, length, mode);
        if (length < COUNT_LIMIT) length = StoreBlank(data, length, mode);
    }
    d->length = static_cast<uint32_t>(length);
    return value;
}

// A repaint request with a null window handle asks the platform to repaint
// every window: none is made before OutInit, nor when OutInit was given no
// window.
uint32_t Clr(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    if (boundWindow != nullptr) InvalidateRect(boundWindow, nullptr, 1);
    d->length = 0;
    return value;
}

uint32_t Clx(uint32_t value) {
    struct OutDesc* d = Target();
    if (d != nullptr) d->length = 0;
    return value;
}

// Binding, the character sink Och and what is built directly on it: blanks,
// line ends, filling and clearing.
#include "lib.h"
#include "memblock.h"
#include "platform.h"
#include "sink.h"

enum : uint32_t {
    BLOCK_SIZE = 0x10000,
    STORE_LIMIT = 2000,   // ByteMode stores only below this length
    COUNT_LIMIT = 6144,   // the length never grows past this
    ROW_CELLS = 80,
};

static void* boundWindow;
static struct MemBlock libBlock;
static struct OutDesc* boundDesc;

// The bound descriptor, or null when there is nowhere to write: before the
// first OutInit, or when its allocation failed.
static struct OutDesc* Target() {
    struct OutDesc* d = boundDesc;
    return d != nullptr && d->data != nullptr ? d : nullptr;
}

uint32_t OutInit(void* window, struct OutDesc* desc) {
    boundWindow = window;
    boundDesc = desc;
    desc->data = AllocBlock(BLOCK_SIZE, &libBlock);
    desc->length = 0;
    return 0;
}

// Comparisons are unsigned, and a cell is stored only when both of its bytes
// lie inside the block, whatever length the caller may have written.
uint32_t Och(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint32_t length = d->length;
    if (d->mode == ByteMode) {
        if (length < STORE_LIMIT) d->data[length] = static_cast<uint8_t>(value);
    } else {
        if (length < BLOCK_SIZE - 1) {
            d->data[length] = static_cast<uint8_t>(value);
            d->data[length + 1] = static_cast<uint8_t>(value >> 8);
        }
        if (length < COUNT_LIMIT) length++;
    }
    if (length < COUNT_LIMIT) length++;
    d->length = length;
    return value;
}

uint32_t Osp(uint32_t value) {
    Och(' ');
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
    while (d->length < COUNT_LIMIT) Osp(value);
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

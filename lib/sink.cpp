// Binding, the character sink Och, the run of many characters that leaves
// what Och would leave for each, and what is built directly on them: line
// ends, filling and clearing.
#include "bytes.h"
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
    desc->data = AllocBlock(LIB_BLOCK_SIZE, &libBlock);
    desc->length = 0;
    return 0;
}

#if defined(__i386__) && defined(_WIN32)
// Every character that is not part of a run comes here, so the shipped 32-bit
// build has it in assembly: the value stays in the register that hands it
// back, and the length is tested and raised where it lies, which leaves no
// register to save. It does what the C++ form below does. The limits reach
// the assembly as the text of lib.h's numbers, which must be plain decimals.
#define TEXT(x) #x
#define NUMBER(x) TEXT(x)
constexpr uint32_t Decimal(const char* text, uint32_t value = 0) {
    return *text == 0 ? value : Decimal(text + 1, value * 10 + static_cast<uint32_t>(*text - '0'));
}
static_assert(Decimal(NUMBER(LIB_STORE_LIMIT)) == LIB_STORE_LIMIT && Decimal(NUMBER(LIB_COUNT_LIMIT)) == LIB_COUNT_LIMIT &&
                  Decimal(NUMBER(LIB_BLOCK_SIZE)) == LIB_BLOCK_SIZE,
              "each limit is a plain decimal number");
__attribute__((naked)) uint32_t Och(uint32_t) {
    asm("movl 4(%esp), %eax\n\t"  // the value, handed back
        "movl _boundDesc, %ecx\n\t"
        "testl %ecx, %ecx\n\t"
        "jz 9f\n\t"
        "movl (%ecx), %edx\n\t"  // the data address
        "testl %edx, %edx\n\t"
        "jz 9f\n\t"
        "cmpl $-1, 8(%ecx)\n\t"
        "jne 5f\n\t"
        // ByteMode: stored below the store limit, counted below the count limit.
        "cmpl $" NUMBER(LIB_STORE_LIMIT) ", 4(%ecx)\n\t"
        "jae 3f\n\t"
        "addl 4(%ecx), %edx\n\t"
        "movb %al, (%edx)\n\t"
        "incl 4(%ecx)\n\t"
        "ret $4\n"
        "3:\tcmpl $" NUMBER(LIB_COUNT_LIMIT) ", 4(%ecx)\n\t"
        "jae 9f\n\t"
        "incl 4(%ecx)\n\t"
        "ret $4\n"
        // CellMode: a cell counted in full below the count limit less one.
        "5:\tcmpl $(" NUMBER(LIB_COUNT_LIMIT) "-2), 4(%ecx)\n\t"
        "ja 6f\n\t"
        "addl 4(%ecx), %edx\n\t"
        "movw %ax, (%edx)\n\t"
        "addl $2, 4(%ecx)\n\t"
        "ret $4\n"
        // Else stored where both bytes lie in the block, and the length
        // raised to the count limit if it is below.
        "6:\tcmpl $(" NUMBER(LIB_BLOCK_SIZE) "-2), 4(%ecx)\n\t"
        "ja 7f\n\t"
        "addl 4(%ecx), %edx\n\t"
        "movw %ax, (%edx)\n"
        "7:\tcmpl $" NUMBER(LIB_COUNT_LIMIT) ", 4(%ecx)\n\t"
        "jae 9f\n\t"
        "movl $" NUMBER(LIB_COUNT_LIMIT) ", 4(%ecx)\n"
        "9:\tret $4");
}
#else
// Comparisons are unsigned, and a cell is stored only when both of its bytes
// lie inside the block, whatever length the caller may have written.
uint32_t Och(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint32_t length = d->length;
    if (d->mode == ByteMode) {
        if (length < LIB_STORE_LIMIT) d->data[length] = static_cast<uint8_t>(value);
        if (length < LIB_COUNT_LIMIT) d->length = length + 1;
        return value;
    }
    if (length < LIB_BLOCK_SIZE - 1) *reinterpret_cast<Cell*>(d->data + length) = static_cast<uint16_t>(value);
    // Two bytes counted, or what is left of them below the count limit.
    if (length < LIB_COUNT_LIMIT - 1)
        d->length = length + 2;
    else if (length < LIB_COUNT_LIMIT)
        d->length = LIB_COUNT_LIMIT;
    return value;
}
#endif

static inline uint32_t Min(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// The characters that Och would store and count in full go in as one run;
// the rest leave what Och would leave for each.
void AppendChars(struct OutDesc* d, const uint8_t* text, uint32_t count, uint32_t high) {
    uint8_t* data = d->data;
    uint32_t length = d->length;
    uint32_t fit = 0;
    if (d->mode == ByteMode) {
        if (length < LIB_STORE_LIMIT) fit = Min(count, LIB_STORE_LIMIT - length);
        if (text != nullptr)
            CopyBytes(data + length, text, fit);
        else
            FillBytes(data + length, ' ', fit);
        length += fit;
        // Past the store limit a character is only counted, up to the count limit.
        if (fit < count && length < LIB_COUNT_LIMIT) length += Min(count - fit, LIB_COUNT_LIMIT - length);
        d->length = length;
        return;
    }
    if (length < LIB_COUNT_LIMIT - 1) fit = Min(count, (LIB_COUNT_LIMIT - length) / 2);
    if (fit != 0) {
        if (text != nullptr)
            CopyCells(data + length, text, fit, high);
        else
            FillCells(data + length, fit);
    }
    d->length = length + 2 * fit;
    // Cells past the count limit land on one another, so the rest go to Och
    // one at a time.
    for (uint32_t i = fit; i < count; i++) Och(text != nullptr ? high | text[i] : ' ');
}

uint32_t New(uint32_t value) {
    static const uint8_t lineEnd[] = {'\r', '\n'};
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    if (d->mode == ByteMode)
        AppendChars(d, lineEnd, 2, 0);
    else
        AppendChars(d, nullptr, LIB_ROW_CELLS - d->length / 2 % LIB_ROW_CELLS, 0);
    return value;
}

// Blanks while the length is below the count limit: one a byte in ByteMode,
// one for two bytes (or the odd last one) in CellMode.
uint32_t Freshl(uint32_t value) {
    struct OutDesc* d = Target();
    if (d == nullptr) return value;
    uint32_t room = d->length < LIB_COUNT_LIMIT ? LIB_COUNT_LIMIT - d->length : 0;
    AppendChars(d, nullptr, d->mode == ByteMode ? room : (room + 1) / 2, 0);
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

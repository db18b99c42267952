/* A caller of every lib export and every runtime routine, built from the
 * installed kit alone: as C99 and as C++11, with GNU and MSVC-style linkers,
 * and for the MSVC convention also with stdcall as the default (-mrtd).
 * Linking proves that every name resolves; run (where the build's programs
 * can run), it ends through ExitProgram with exit code 0 when each call gave
 * what the reference says, and returns the number of the first check that
 * failed otherwise. The message routines, RunCommand and ShowOutput are
 * linked but not called: they would stop for a box or start a program.
 * No C library is used, so that it links without one. */
#include <stddef.h>

#include "lib.h"
#include "runtime.h"

/* The records' layout, as the kit's headers give it in C and in C++. */
#define LAYOUT(name, test) typedef char name[(test) ? 1 : -1]
#if UINTPTR_MAX == 0xFFFFFFFFu
LAYOUT(out_desc_size, sizeof(struct OutDesc) == 12);
LAYOUT(mem_block_size, sizeof(struct MemBlock) == 8);
LAYOUT(out_buf_size, sizeof(struct OutBuf) == 8);
#endif
LAYOUT(out_desc_length, offsetof(struct OutDesc, length) == sizeof(uint8_t*));
LAYOUT(out_desc_mode, offsetof(struct OutDesc, mode) == sizeof(uint8_t*) + 4);
LAYOUT(mem_block_size_field, offsetof(struct MemBlock, size) == sizeof(uint8_t*));

/* Pointers to the runtime's routines carry its convention, so that they hold
 * in a program built with stdcall as its default too. */
typedef int32_t(RUNTIME_CALL* Answer)(const char*, const char*);
typedef void(RUNTIME_CALL* Notice)(const char*, const char*);
typedef void(RUNTIME_CALL* Start)(const char*);
static volatile Answer answers[] = {MsgOkCancel, MsgAbortRetryIgnore, MsgYesNoCancel, MsgYesNo, MsgRetryCancel};
static volatile Notice notices[] = {MsgOk};
static volatile Start starts[] = {RunCommand, ShowOutput};

static int Same(const uint8_t* data, const char* text, uint32_t length) {
    uint32_t i;
    for (i = 0; i < length; i++)
        if (data[i] != (uint8_t)text[i]) return 0;
    return 1;
}

static struct OutDesc bytes;
static struct OutDesc cells;

static int LibChecks(void) {
    static const char expected[] = "Hi !A2F614E00BC614E 12345678 \r\n";
    if (DllTest() != 12345678) return 1;
    if (LibMain(NULL, 1, NULL) != 1 || Wep(7) != 1) return 2;
    bytes.mode = ByteMode;
    if (OutInit(NULL, &bytes) != 0 || bytes.data == NULL || bytes.length != 0) return 3;
    if (Say(0x1E00, "Hi ") != 0x1E00 || Och('!') != '!' || Oht(0x1A) != 0x1A || Ohb(0x2F) != 0x2F) return 4;
    if (Ohw(0x614E) != 0x614E || Ohd(0xBC614E) != 0xBC614E || Oin(12345678) != 12345678 || New(9) != 9) return 5;
    if (bytes.length != sizeof expected - 1 || !Same(bytes.data, expected, bytes.length)) return 6;
    if (Clx(3) != 3 || bytes.length != 0 || Freshl(4) != 4 || bytes.length != LIB_COUNT_LIMIT) return 7;
    if (Clr(5) != 5 || bytes.length != 0 || bytes.mode != ByteMode) return 8;
    cells.mode = 0;
    OutInit(NULL, &cells);
    Say(0x1E00, "ok");
    if (cells.length != 4 || !Same(cells.data, "o\x1E" "k\x1E", 4)) return 9;
    New(0);
    if (cells.length != 160 || bytes.length != 0) return 10;
    return 0;
}

static int RuntimeChecks(void) {
    static const char expected[] = "< E2F614E00BC614E 12345678 \r\nTextText2HelABCline";
    static const uint8_t prefixed[] = {3, 'A', 'B', 'C', 'D'};
    InitOutput();
    if (OutBuf.length != 0 || OutBuf.data != OutBlock.block || OutBlock.size != OUTPUT_CAPACITY) return 11;
    PutChar('<');
    PutSpace();
    if (PutHexDigit(0x1E) != 0x1E || PutHexByte(0x2F) != 0x2F || PutHexWord(0x614E) != 0x614E) return 12;
    if (PutHexDword(0xBC614E) != 0xBC614E || PutDecimal(12345678) != 12345678) return 13;
    PutNewline();
    PutText("Text");
    PutText2("Text2");
    PutCounted("Hello", 3);
    PutLengthPrefixed(prefixed);
    PutLine("l\tine\t\tgone");
    if (OutBuf.length != sizeof expected - 1 || !Same(OutBuf.data, expected, OutBuf.length)) return 14;
    ClearOutput(&OutBuf);
    if (OutBuf.length != 0 || OutBuf.data[0] != ' ' || OutBuf.data[OUTPUT_CAPACITY - 1] != ' ') return 15;
    if (AllocBlock(16, &OutBlock) == NULL || OutBlock.size != 16) return 16;
    return 0;
}

int main(void) {
    int failed = LibChecks();
    if (failed == 0) failed = RuntimeChecks();
    if (failed == 0 && answers[0] != NULL && notices[0] != NULL && starts[0] != NULL) ExitProgram();
    return failed != 0 ? failed : 99;
}

#if defined(_MSC_VER)
/* Linked with no C runtime, the program starts here; cdecl whatever the
 * program's default, as the linker looks for the plain name. */
int __cdecl mainCRTStartup(void);
int __cdecl mainCRTStartup(void) {
    return main();
}
#endif

/* A program of the runtime: it fills the output buffer with texts and
 * numbers and shows it in a message box.
 *
 * From the kit's folder, with mingw-w64 (GCC):
 *   i686-w64-mingw32-gcc -std=c99 -Iinclude examples/output.c lib/libruntime.a -o output.exe
 * with an MSVC-style compiler (cl or clang-cl, from a developer prompt):
 *   cl /Iinclude examples\output.c lib\runtime.lib user32.lib kernel32.lib
 * with clang and lld-link and no Windows SDK, with the files of examples/nosdk:
 * doc/windows.md.
 */
#include "runtime.h"

int main(void) {
    uint32_t i;
    InitOutput(); /* the buffer: 65,536 bytes, empty */
    PutText("Counters from 1 to 12, in decimal and in hexadecimal:");
    PutNewline();
    for (i = 1; i <= 12; i++) {
        PutText("  ");
        /* Each routine gives its value back, so one value goes to both. */
        PutHexDword(PutDecimal(i));
        PutNewline();
    }
    PutCounted("Counted text: the first 13 bytes of this one", 13);
    PutNewline();
    PutLengthPrefixed((const uint8_t*)"\x17Length-prefixed text...and not this");
    PutNewline();
    PutLine("A line\tup to its first control byte\nbut no further");
    PutNewline();
    PutText("One byte: ");
    PutHexByte(PutChar('A'));
    PutNewline();
    ShowOutput("kvtools output example"); /* the box shows the buffer up to its zero byte */
    return 0;
}

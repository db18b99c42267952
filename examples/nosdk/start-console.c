/* The start of a console program (/subsystem:console) that links no C
 * runtime: Windows enters the program here, and the program's main, which
 * takes no arguments, is called and its result made the exit code. */
#include <windows.h>

int __cdecl main(void);

/* cdecl whatever the program's default, as lld-link looks for this name. */
void __cdecl mainCRTStartup(void);
void __cdecl mainCRTStartup(void) {
    ExitProcess((UINT)main());
}

/* The start of a window program (/subsystem:windows) that links no C
 * runtime: Windows enters the program here, and the program's WinMain is
 * called as a C runtime would call it, its result made the exit code. */
#include <windows.h>

/* The command line past the program's name (quoted or not) and the blanks
 * after it. */
static LPSTR Arguments(LPSTR line) {
    int quoted = 0;
    for (; *line != '\0' && (quoted || (*line != ' ' && *line != '\t')); line++)
        if (*line == '"') quoted = !quoted;
    while (*line == ' ' || *line == '\t') line++;
    return line;
}

/* cdecl whatever the program's default, as lld-link looks for this name. */
void __cdecl WinMainCRTStartup(void);
void __cdecl WinMainCRTStartup(void) {
    /* SW_SHOWDEFAULT: ShowWindow takes the way the program was started with. */
    ExitProcess((UINT)WinMain(GetModuleHandleA(NULL), NULL, Arguments(GetCommandLineA()), SW_SHOWDEFAULT));
}

// A program that breaks the launchers' rules, for the PE checks to reject:
// it calls what a launcher calls and one service more, and is linked as a
// console program; built with OVERSIZED, it also carries enough data to be
// over a launcher's 5,120 bytes.
#include "platform.h"

extern "C" __attribute__((stdcall, dllimport)) uint32_t GetTickCount(void);

#if defined(OVERSIZED)
static volatile uint8_t padding[4096] = {1};
#define EXIT_CODE (GetTickCount() + padding[0])
#else
#define EXIT_CODE GetTickCount()
#endif

extern "C" __attribute__((stdcall)) void UnrulyEntry(void) {
    WinExec("unruly", SW_SHOWNORMAL);
    MessageBoxA(nullptr, "unruly", "unruly", MB_OK);
    ExitProcess(EXIT_CODE);
}

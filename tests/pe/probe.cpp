// Calls what a launcher calls, and one service more.
#include "platform.h"

extern "C" __attribute__((stdcall, dllimport)) uint32_t GetTickCount(void);

extern "C" __attribute__((stdcall)) void ProbeEntry(void) {
    WinExec("probe", SW_SHOWNORMAL);
    MessageBoxA(nullptr, "probe", "probe", MB_OK);
    ExitProcess(GetTickCount());
}

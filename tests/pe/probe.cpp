// Calls what a launcher calls, and one service more; built with
// PROBE_PADDING, it also carries enough data to be over a launcher's
// 5,120 bytes.
#include "platform.h"

extern "C" __attribute__((stdcall, dllimport)) uint32_t GetTickCount(void);

#if defined(PROBE_PADDING)
static volatile uint8_t padding[4096] = {1};
#define EXIT_CODE (GetTickCount() + padding[0])
#else
#define EXIT_CODE GetTickCount()
#endif

extern "C" __attribute__((stdcall)) void ProbeEntry(void) {
    WinExec("probe", SW_SHOWNORMAL);
    MessageBoxA(nullptr, "probe", "probe", MB_OK);
    ExitProcess(EXIT_CODE);
}

// Program start: straight into the launcher's main flow, which never returns.
// LAUNCHER_FLOW names that flow.
#include "launcher.h"

#if defined(_WIN32)
extern "C" __attribute__((stdcall, noreturn)) void LauncherEntry() {
    LAUNCHER_FLOW();
}
#else
int main() {
    LAUNCHER_FLOW();
}
#endif

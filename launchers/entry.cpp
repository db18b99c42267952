// The entry point of both launchers; the build names each one's flow in
// LAUNCHER_FLOW.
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

// Makes the window with the given title the foreground window, as Windows
// makes a program's window that comes up, for the pictures of the test
// machine. There, with no window manager, Wine draws such a window with the
// title bar of an inactive one until the foreground moves away and back.
#include <windows.h>

#include <cstdio>

namespace {

// The foreground moves to another program's window only once that program
// has taken the message: waits up to ten seconds for it.
bool WaitForForeground(HWND window, bool wanted) {
    for (int i = 0; i < 100; ++i) {
        if ((GetForegroundWindow() == window) == wanted) return true;
        Sleep(100);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    HWND window = argc == 2 ? FindWindowA(nullptr, argv[1]) : nullptr;
    if (!window) {
        std::fprintf(stderr, "usage: activate TITLE (the title of a window that is shown)\n");
        return 2;
    }
    SetForegroundWindow(GetDesktopWindow());
    bool away = WaitForForeground(window, false);
    SetForegroundWindow(window);
    if (!away || !WaitForForeground(window, true)) {
        std::fprintf(stderr, "activate: the window could not be brought to the foreground\n");
        return 1;
    }
    return 0;
}

// A program that appends output through the runtime and shows it with
// ShowOutput. The box is answered from outside (output_box_run.sh presses OK
// on it); meanwhile a second thread finds the box by its caption and reads
// the text that it shows. Exit code 0 when the box showed the output and the
// buffer holds it with the zero byte behind.
#include <windows.h>

#include <cstdio>
#include <string>

#include "runtime.h"

namespace {

const char kCaption[] = "kvtools output";

struct BoxSeen {
    bool found = false;
    std::string texts;  // the texts of the box's static controls, one a line
};

BOOL CALLBACK CollectText(HWND child, LPARAM into) {
    char name[32];
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") == 0) {
        char text[512];
        GetWindowTextA(child, text, sizeof text);
        reinterpret_cast<BoxSeen*>(into)->texts += std::string(text) + "\n";
    }
    return TRUE;
}

// Polls for the box, a twentieth of a second apart, for at most a minute.
DWORD WINAPI WatchForBox(void* into) {
    auto* seen = static_cast<BoxSeen*>(into);
    for (int i = 0; i < 1200; i++) {
        HWND box = FindWindowA(nullptr, kCaption);
        if (box != nullptr) {
            seen->found = true;
            EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(seen));
            return 0;
        }
        Sleep(50);
    }
    return 0;
}

}  // namespace

int main() {
    InitOutput();
    PutText("Sum: ");
    uint32_t value = PutHexDword(12345678);
    PutDecimal(value);
    PutNewline();
    PutLine("A\tB\tC\r\nnot shown");
    const std::string expected = "Sum: 00BC614E 12345678 \r\nABC";

    BoxSeen seen;
    HANDLE watcher = CreateThread(nullptr, 0, WatchForBox, &seen, 0, nullptr);
    ShowOutput(kCaption);
    WaitForSingleObject(watcher, INFINITE);

    int failures = 0;
    if (!seen.found) {
        std::printf("no box captioned \"%s\" was found\n", kCaption);
        failures++;
    } else if (seen.texts.find(expected + "\n") == std::string::npos) {
        std::printf("the box showed:\n%s\nexpected:\n%s\n", seen.texts.c_str(), expected.c_str());
        failures++;
    }
    const std::string buffer(reinterpret_cast<const char*>(OutBuf.data), OutBuf.length);
    if (buffer != expected + std::string(1, '\0')) {
        std::printf("the buffer holds %u bytes, not the output and its zero byte\n", OutBuf.length);
        failures++;
    }
    if (OutBlock.block != OutBuf.data || OutBlock.size != OUTPUT_CAPACITY) {
        std::printf("the buffer's block is not recorded\n");
        failures++;
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

// A program that appends output through the runtime and shows it with
// ShowOutput. The box is answered from outside (output_box_run.sh presses OK
// on it); meanwhile a second thread finds the box by its caption and reads
// the text that its static control holds and how tall that control is.
// Exit code 0 when the box showed what it should and the buffer holds what
// the runtime's rules say.
//
//   output_box.exe         a short output: the box shows all of it
//   output_box.exe long    a full buffer, 65,536 bytes in lines of 64: the box
//                          shows the first OUTPUT_SHOWN_LIMIT bytes, and the
//                          buffer is left exactly as it was
//   output_box.exe measure MessageBoxA itself, with texts of growing length:
//                          prints for each length the text and the height of
//                          the box's static control, and closes each box
//                          itself (a measurement for tools/screenshots.sh,
//                          not a check)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime.h"

namespace {

struct BoxSeen {
    const char* caption;
    bool close;  // close the box once it is read
    bool found = false;
    std::string text;  // the text of the box's static control that holds the most
    int height = 0;    // that control's height in pixels
};

BOOL CALLBACK ReadStatic(HWND child, LPARAM into) {
    auto* seen = reinterpret_cast<BoxSeen*>(into);
    char name[32];
    GetClassNameA(child, name, sizeof name);
    if (lstrcmpiA(name, "Static") != 0) return TRUE;
    std::string text(static_cast<size_t>(GetWindowTextLengthA(child)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(child, &text[0], static_cast<int>(text.size()))));
    RECT r;
    GetWindowRect(child, &r);
    if (text.size() >= seen->text.size()) {
        seen->text = text;
        seen->height = r.bottom - r.top;
    }
    return TRUE;
}

// Polls for the box, a twentieth of a second apart, for at most two minutes.
DWORD WINAPI WatchForBox(void* into) {
    auto* seen = static_cast<BoxSeen*>(into);
    for (int i = 0; i < 2400; i++) {
        HWND box = FindWindowA(nullptr, seen->caption);
        if (box != nullptr && IsWindowVisible(box)) {
            seen->found = true;
            EnumChildWindows(box, ReadStatic, reinterpret_cast<LPARAM>(seen));
            if (seen->close) PostMessageA(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(50);
    }
    return 0;
}

// Shows the box with `show` while a watcher reads it.
template <typename Show>
BoxSeen Watched(const char* caption, bool close, Show show) {
    BoxSeen seen;
    seen.caption = caption;
    seen.close = close;
    HANDLE watcher = CreateThread(nullptr, 0, WatchForBox, &seen, 0, nullptr);
    show();
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    return seen;
}

// The box's text with its line ends as a static control keeps them.
int ExpectShown(const BoxSeen& seen, const std::string& expected) {
    if (!seen.found) {
        std::printf("no box captioned \"%s\" was found\n", seen.caption);
        return 1;
    }
    if (seen.text != expected) {
        std::printf("the box showed %zu bytes:\n%.200s\nexpected %zu bytes:\n%.200s\n", seen.text.size(),
                    seen.text.c_str(), expected.size(), expected.c_str());
        return 1;
    }
    if (seen.height <= 0) {
        std::printf("the box's text is %d pixels tall\n", seen.height);
        return 1;
    }
    std::printf("the box showed %zu bytes, %d pixels tall\n", seen.text.size(), seen.height);
    return 0;
}

int ShortOutput() {
    InitOutput();
    PutText("Sum: ");
    uint32_t value = PutHexDword(12345678);
    PutDecimal(value);
    PutNewline();
    PutLine("A\tB\tC\r\nnot shown");
    const std::string expected = "Sum: 00BC614E 12345678 \r\nABC";

    BoxSeen seen = Watched("kvtools output", false, [] { ShowOutput("kvtools output"); });
    int failures = ExpectShown(seen, expected);
    const std::string buffer(reinterpret_cast<const char*>(OutBuf.data), OutBuf.length);
    if (buffer != expected + std::string(1, '\0')) {
        std::printf("the buffer holds %u bytes, not the output and its zero byte\n", OutBuf.length);
        failures++;
    }
    if (OutBlock.block != OutBuf.data || OutBlock.size != OUTPUT_CAPACITY) {
        std::printf("the buffer's block is not recorded\n");
        failures++;
    }
    return failures;
}

// A full buffer has no room for the zero byte, and is left exactly as it was.
int LongOutput() {
    InitOutput();
    for (uint32_t line = 0; OutBuf.length < OUTPUT_CAPACITY; line++) {
        PutHexDword(line);
        PutText("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
        PutChar('\r');
        PutChar('\n');
    }
    const std::string before(reinterpret_cast<const char*>(OutBuf.data), OUTPUT_CAPACITY);

    BoxSeen seen = Watched("kvtools long output", false, [] { ShowOutput("kvtools long output"); });
    int failures = ExpectShown(seen, before.substr(0, OUTPUT_SHOWN_LIMIT));
    if (OutBuf.length != OUTPUT_CAPACITY ||
        std::memcmp(OutBuf.data, before.data(), OUTPUT_CAPACITY) != 0) {
        std::printf("the buffer changed: length %u\n", OutBuf.length);
        failures++;
    }
    return failures;
}

// Texts of one line and of lines of 64 characters, at lengths around the
// limits that matter. The last, 32,767 characters, ends the program under
// 32-bit Wine 8.0: MessageBoxA faults.
int Measure() {
    const int lengths[] = {64, 1024, 4096, 8192, 16384, 24576, 32000, 32766, 32767};
    for (bool lines : {false, true}) {
        for (int length : lengths) {
            if (!lines && length > 32766) continue;
            std::string text(static_cast<size_t>(length), 'x');
            if (lines)
                for (int i = 62; i < length; i += 64) text[static_cast<size_t>(i)] = '\r', text[i + 1u] = '\n';
            BoxSeen seen = Watched("kvtools measure", true, [&] { MessageBoxA(nullptr, text.c_str(), "kvtools measure", MB_OK); });
            std::printf("%s %5d characters: box %s, static control holds %zu, %d pixels tall\n",
                        lines ? "lines of 64" : "one line   ", length, seen.found ? "shown" : "not found",
                        seen.text.size(), seen.height);
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    int failures = mode == "long" ? LongOutput() : mode == "measure" ? Measure() : ShortOutput();
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}

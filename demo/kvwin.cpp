// Runner of the programs that the translator stand-in makes: a program that
// owns a window and writes its text through lib, in character cells. It binds
// lib at run time from its own folder (the library that its import file
// named), carries out its statements up to each "wait", paints the cells from
// its OutDesc with the attributes as colours, and goes on at a key.
//
// On Windows the window is a real one painted with GDI. On Linux the terminal
// is the window: cells are painted with ANSI colours and keys are read from
// standard input ('q' ends early; without a terminal, each byte is a key).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "language.h"
#include "lib.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <errno.h>
#include <unistd.h>

#include "key_mode.h"
#include "repaints.h"
#endif

namespace {

const uint32_t kBound = 12345678;  // what DllTest answers once lib is bound
const uint32_t kRowCells = LIB_ROW_CELLS;

struct Bound {
    decltype(&::OutInit) OutInit;
    decltype(&::Say) Say;
    decltype(&::Ohd) Ohd;
    decltype(&::Oin) Oin;
    decltype(&::New) New;
    decltype(&::Clr) Clr;
    decltype(&::DllTest) DllTest;
};

Bound lib;
OutDesc desc;
std::vector<language::Statement> program;
size_t next;

// Reads the program joined to this runner; its first statement names lib.
bool LoadProgram(std::string& library, std::string& error) {
    std::string text;
    if (!language::ReadOwnProgram(text)) {
        error = "This is the bare runner: sarpenol.com makes programs from it.";
        return false;
    }
    if (!language::Parse(text, language::Kind::Window, true, program, error)) return false;
    if (program.empty() || program[0].op != "library") {
        error = "the program names no library";
        return false;
    }
    library = program[0].text;
    next = 1;
    return true;
}

template <typename F>
bool Bind(F& slot, void* address) {
    slot = reinterpret_cast<F>(address);
    return address != nullptr;
}

// Carries out statements up to the next "wait"; false at the program's end.
bool RunToWait() {
    while (next < program.size()) {
        const language::Statement& st = program[next++];
        if (st.op == "say") lib.Say(static_cast<uint32_t>(st.number) << 8, st.text.c_str());
        else if (st.op == "number") lib.Oin(lib.Ohd(static_cast<uint32_t>(st.number)));
        else if (st.op == "new") lib.New(0);
        else if (st.op == "clr") lib.Clr(0);
        else if (st.op == "wait") return true;
    }
    return false;
}

uint32_t Cells() {
    return desc.length / 2;
}

// Numbers and blanks carry attribute 0; black on black would hide them, so
// attribute 0 is painted as plain text (light grey on black).
uint8_t Attribute(uint32_t cell) {
    uint8_t a = desc.data[2 * cell + 1];
    return a == 0 ? 0x07 : a;
}

char Character(uint32_t cell) {
    uint8_t c = desc.data[2 * cell];
    return c < 32 || c > 126 ? ' ' : static_cast<char>(c);
}

}  // namespace

#if defined(_WIN32)

namespace {

// lib keeps at most LIB_COUNT_LIMIT bytes of cells (6,144: 3,072 cells, 38
// full rows and 32 cells of a 39th). The window shows them all.
const uint32_t kMostCells = LIB_COUNT_LIMIT / 2;
const uint32_t kRows = (kMostCells + kRowCells - 1) / kRowCells;

HWND window;
HFONT font;
int cellWidth, cellHeight;

// The sixteen colours of a character cell's attribute: bits 0-3 the
// character's, bits 4-7 the background's.
const COLORREF kColours[16] = {
    RGB(0, 0, 0),      RGB(0, 0, 170),   RGB(0, 170, 0),   RGB(0, 170, 170),
    RGB(170, 0, 0),    RGB(170, 0, 170), RGB(170, 85, 0),  RGB(170, 170, 170),
    RGB(85, 85, 85),   RGB(85, 85, 255), RGB(85, 255, 85), RGB(85, 255, 255),
    RGB(255, 85, 85),  RGB(255, 85, 255), RGB(255, 255, 85), RGB(255, 255, 255),
};

void Paint(HDC dc) {
    SelectObject(dc, font);
    for (uint32_t k = 0; k < Cells(); k++) {
        uint8_t a = Attribute(k);
        char c = Character(k);
        SetTextColor(dc, kColours[a & 0x0F]);
        SetBkColor(dc, kColours[a >> 4]);
        TextOutA(dc, static_cast<int>(k % kRowCells) * cellWidth, static_cast<int>(k / kRowCells) * cellHeight,
                 &c, 1);
    }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            Paint(dc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_KEYDOWN:
            if (wparam == VK_ESCAPE || !RunToWait()) DestroyWindow(hwnd);
            else InvalidateRect(hwnd, nullptr, FALSE);  // new output to paint
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// A fixed-pitch font of 16 pixels, or smaller where the screen's work area
// would not hold every row that lib keeps with it.
void ChooseFont() {
    RECT work, frame = {0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    const int room = (work.bottom - work.top) - (frame.bottom - frame.top);
    for (int height = 16;; height--) {
        if (font != nullptr) DeleteObject(font);
        font = CreateFontA(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
        HDC screen = GetDC(nullptr);
        HGDIOBJ before = SelectObject(screen, font);
        TEXTMETRICA tm;
        GetTextMetricsA(screen, &tm);
        SelectObject(screen, before);
        ReleaseDC(nullptr, screen);
        cellWidth = tm.tmAveCharWidth;
        cellHeight = tm.tmHeight;
        if (height <= 6 || static_cast<int>(kRows) * cellHeight <= room) return;
    }
}

int Refuse(const std::string& message) {
    MessageBoxA(nullptr, message.c_str(), "bat", MB_OK | MB_ICONERROR);
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    language::Report("ran " + language::NameOf(language::OwnPath()));
    std::string library, error;
    if (!LoadProgram(library, error)) return Refuse(error);
    std::string path = language::FolderOf(language::OwnPath()) + "\\" + library + ".dll";
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) return Refuse("cannot load " + path);
    auto get = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    if (!Bind(lib.OutInit, get("OutInit")) || !Bind(lib.Say, get("Say")) || !Bind(lib.Ohd, get("Ohd")) ||
        !Bind(lib.Oin, get("Oin")) || !Bind(lib.New, get("New")) || !Bind(lib.Clr, get("Clr")) ||
        !Bind(lib.DllTest, get("DllTest")) || lib.DllTest() != kBound)
        return Refuse(path + " is not the library that this program needs");

    ChooseFont();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "kvwin";
    RegisterClassA(&wc);
    RECT r = {0, 0, static_cast<LONG>(kRowCells) * cellWidth, static_cast<LONG>(kRows) * cellHeight};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    window = CreateWindowA("kvwin", "bat", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, instance, nullptr);

    desc.mode = 0;  // character cells
    lib.OutInit(window, &desc);
    RunToWait();
    ShowWindow(window, show);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}

#else

namespace {

int terminalWindow;  // what lib holds as the window: the terminal

// ANSI colour numbers for the attribute's three colour bits, whose order
// (blue, green, red) is the reverse of ANSI's.
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// A terminal that TERM does not name, or calls dumb, takes no escape
// sequences, and NO_COLOR (any text) asks for none: the page is plain text
// there, without colours.
bool Plain() {
    const char* term = std::getenv("TERM");
    const char* noColor = std::getenv("NO_COLOR");
    return term == nullptr || *term == 0 || std::strcmp(term, "dumb") == 0 || (noColor != nullptr && *noColor != 0);
}

void Paint() {
    const bool plain = Plain();
    std::string out = plain ? "" : "\x1b[H\x1b[2J";
    int current = -1;
    for (uint32_t k = 0; k < Cells(); k++) {
        uint8_t a = Attribute(k);
        if (a != current && !plain) {
            int fg = (a & 0x08 ? 90 : 30) + kAnsi[a & 7];
            int bg = (a & 0x80 ? 100 : 40) + kAnsi[(a >> 4) & 7];
            out += "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
            current = a;
        }
        out += Character(k);
        if (k % kRowCells == kRowCells - 1) {
            out += plain ? "\r\n" : "\x1b[0m\r\n";
            current = -1;
        }
    }
    if (Cells() % kRowCells != 0) out += plain ? "\r\n" : "\x1b[0m\r\n";
    out += "-- bat: any key goes on, q ends -- Clr asked for " +
           std::to_string(StandInRepaints.count) + " repaint(s) --\r\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

// One read of the keys that came; a stop and continue goes on waiting.
ssize_t ReadKeys(char* keys, size_t size) {
    ssize_t n;
    do n = read(0, keys, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// False at the end of input or on 'q'. A terminal is read a key at a time,
// without echo, so that one read takes a whole key's bytes.
bool ReadKey() {
    char keys[8];
    ssize_t n;
    if (isatty(0) && EnterKeyMode()) {
        n = ReadKeys(keys, sizeof keys);
        LeaveKeyMode();
    } else {
        n = ReadKeys(keys, 1);
    }
    return n > 0 && keys[0] != 'q';
}

int Refuse(const std::string& message) {
    std::fprintf(stderr, "bat: %s\n", language::Shown(message).c_str());
    return 1;
}

}  // namespace

int main(int, char** argv) {
    language::Report("ran " + language::NameOf(argv[0]));
    language::TakeTerminal();
    std::string library, error;
    if (!LoadProgram(library, error)) return Refuse(error);
    std::string path = language::FolderOf(language::OwnPath()) + "/" + library + ".so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return Refuse(std::string("cannot load ") + dlerror());
    if (!Bind(lib.OutInit, dlsym(module, "OutInit")) || !Bind(lib.Say, dlsym(module, "Say")) ||
        !Bind(lib.Ohd, dlsym(module, "Ohd")) || !Bind(lib.Oin, dlsym(module, "Oin")) ||
        !Bind(lib.New, dlsym(module, "New")) || !Bind(lib.Clr, dlsym(module, "Clr")) ||
        !Bind(lib.DllTest, dlsym(module, "DllTest")) || lib.DllTest() != kBound)
        return Refuse(path + " is not the library that this program needs");

    desc.mode = 0;  // character cells
    lib.OutInit(&terminalWindow, &desc);
    for (;;) {
        size_t from = next;
        bool waiting = RunToWait();
        if (next != from) Paint();
        if (!waiting || !ReadKey()) return 0;
    }
}

#endif

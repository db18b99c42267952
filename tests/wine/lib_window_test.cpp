// lib.dll as a windowed program uses it: loaded with LoadLibrary, every export
// bound by name and by ordinal, output written in both modes into descriptors
// that this program owns, and Clr seen to ask this window for a repaint.
//
// The tests run in the order written: the first one probes the library with
// DllTest before anything has been bound, as a caller would.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "lib.h"
#include "lib_contract.h"

namespace {

using namespace libcontract;

HMODULE Lib() {
    static HMODULE module = LoadLibraryA("lib.dll");
    return module;
}

// An export bound by its name, after checking that its ordinal binds the same
// address.
template <typename F>
F* Bind(const char* name) {
    FARPROC byName = GetProcAddress(Lib(), name);
    for (const libcontract::Export& e : kExports)
        if (std::strcmp(e.name, name) == 0) EXPECT_EQ(GetProcAddress(Lib(), MAKEINTRESOURCEA(e.ordinal)), byName) << name;
    return reinterpret_cast<F*>(byName);
}

// What the window has seen, and the descriptor it paints from.
struct Seen {
    int paints = 0;
    int erases = 0;
    uint32_t paintedLength = 0;
    const OutDesc* desc = nullptr;
};
Seen seen;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ERASEBKGND) seen.erases++;
    if (message != WM_PAINT) return DefWindowProcA(window, message, wparam, lparam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    seen.paints++;
    if (seen.desc != nullptr && seen.desc->mode == ByteMode) {
        seen.paintedLength = seen.desc->length;
        int shown = static_cast<int>(seen.desc->length < LIB_STORE_LIMIT ? seen.desc->length : LIB_STORE_LIMIT);
        TextOutA(dc, 0, 0, reinterpret_cast<const char*>(seen.desc->data), shown);
    }
    EndPaint(window, &paint);
    return 0;
}

HWND CreateOutputWindow() {
    static ATOM atom = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = WindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        c.lpszClassName = "kvtools-output";
        return RegisterClassA(&c);
    }();
    HWND window = CreateWindowA(MAKEINTATOM(atom), "lib output", WS_OVERLAPPEDWINDOW, 10, 10, 400, 300, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return window;
}

// Handles every queued message; WM_PAINT comes last, once the queue is empty
// and the window has an update region.
void DrainMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::string Stored(const OutDesc& desc, uint32_t length) {
    return std::string(reinterpret_cast<const char*>(desc.data), length);
}

TEST(LibDll, DllTestAnswersBeforeAnythingIsBound) {
    ASSERT_NE(Lib(), nullptr) << "lib.dll beside the test program, error " << GetLastError();
    auto* dllTest = Bind<decltype(DllTest)>("DllTest");
    ASSERT_NE(dllTest, nullptr);
    EXPECT_EQ(dllTest(), 12345678u);
}

TEST(LibDll, EveryExportBindsByNameAndByOrdinalAlike) {
    ASSERT_NE(Lib(), nullptr);
    for (const libcontract::Export& e : kExports) {
        SCOPED_TRACE(e.name);
        FARPROC byName = GetProcAddress(Lib(), e.name);
        EXPECT_NE(byName, nullptr);
        EXPECT_EQ(GetProcAddress(Lib(), MAKEINTRESOURCEA(e.ordinal)), byName);
    }
    // Nothing beyond the table, and the internal routines stay internal.
    const DWORD count = static_cast<DWORD>(std::size(kExports));
    EXPECT_EQ(GetProcAddress(Lib(), MAKEINTRESOURCEA(count + 1)), nullptr);
    EXPECT_EQ(GetProcAddress(Lib(), "Osp"), nullptr);
    EXPECT_EQ(GetProcAddress(Lib(), "AllocBlock"), nullptr);

    // The export directory of the image as loaded: its module name, ordinal
    // base, and the names in ascending byte order.
    auto* base = reinterpret_cast<const uint8_t*>(Lib());
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "lib.dll");
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, count);
    ASSERT_EQ(exports->NumberOfNames, count);
    auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::vector<std::string> listed;
    for (DWORD i = 0; i < exports->NumberOfNames; i++) listed.emplace_back(reinterpret_cast<const char*>(base + names[i]));
    std::vector<std::string> sorted;
    for (const libcontract::Export& e : kExports) sorted.emplace_back(e.name);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed, sorted);

    EXPECT_EQ(Bind<decltype(LibMain)>("LibMain")(Lib(), DLL_THREAD_ATTACH, nullptr), 1);
    EXPECT_EQ(Bind<decltype(Wep)>("Wep")(0xFFFFFFFFu), 1u);
}

TEST(LibDll, WritesBothModesIntoTheCallersDescriptors) {
    auto* outInit = Bind<decltype(OutInit)>("OutInit");
    auto* och = Bind<decltype(Och)>("Och");
    auto* oht = Bind<decltype(Oht)>("Oht");
    auto* ohb = Bind<decltype(Ohb)>("Ohb");
    auto* ohw = Bind<decltype(Ohw)>("Ohw");
    auto* ohd = Bind<decltype(Ohd)>("Ohd");
    auto* oin = Bind<decltype(Oin)>("Oin");
    auto* say = Bind<decltype(Say)>("Say");
    auto* newLine = Bind<decltype(New)>("New");
    auto* freshl = Bind<decltype(Freshl)>("Freshl");
    auto* dllTest = Bind<decltype(DllTest)>("DllTest");
    HWND window = CreateOutputWindow();

    OutDesc bytes{nullptr, 77, ByteMode};
    EXPECT_EQ(outInit(window, &bytes), 0u);
    ASSERT_NE(bytes.data, nullptr);
    EXPECT_EQ(bytes.length, 0u);
    EXPECT_EQ(bytes.mode, ByteMode);
    EXPECT_EQ(dllTest(), 12345678u);
    // A fixed block of LIB_BLOCK_SIZE bytes, all of them the caller's to read.
    EXPECT_GE(GlobalSize(bytes.data), LIB_BLOCK_SIZE);
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(VirtualQuery(bytes.data + LIB_BLOCK_SIZE - 1, &info, sizeof info), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    EXPECT_EQ(info.Protect & PAGE_READWRITE, static_cast<DWORD>(PAGE_READWRITE));

    EXPECT_EQ(och(0x12345641), 0x12345641u);
    EXPECT_EQ(say(0x1E00, "Hi!"), 0x1E00u);
    EXPECT_EQ(oht(0x3A), 0x3Au);
    EXPECT_EQ(ohb(0x1E7F), 0x1E7Fu);
    EXPECT_EQ(ohw(0xABCDEF01), 0xABCDEF01u);
    EXPECT_EQ(ohd(0xDEADBEEF), 0xDEADBEEFu);
    EXPECT_EQ(oin(4294967295u), 4294967295u);
    EXPECT_EQ(newLine(7), 7u);
    const std::string written = "AHi!A7FEF01DEADBEEF 4294967295 \r\n";
    ASSERT_EQ(bytes.length, written.size());
    EXPECT_EQ(Stored(bytes, bytes.length), written);

    // Rebinding to a cell-mode descriptor: a new block; the first descriptor
    // keeps what it had and receives nothing more.
    OutDesc cells{nullptr, 0, 0};
    EXPECT_EQ(outInit(window, &cells), 0u);
    ASSERT_NE(cells.data, nullptr);
    EXPECT_NE(cells.data, bytes.data);
    EXPECT_EQ(say(0xFFFF1E00, "Hi"), 0xFFFF1E00u);
    EXPECT_EQ(ohb(0x1E7F), 0x1E7Fu);
    EXPECT_EQ(Stored(cells, cells.length), std::string("H\x1Ei\x1E" "7\0F\0", 8));
    EXPECT_EQ(newLine(0), 0u);
    EXPECT_EQ(cells.length, 2 * LIB_ROW_CELLS);
    EXPECT_EQ(Stored(cells, 2 * LIB_ROW_CELLS).substr(8), [] {
        std::string blanks;
        for (uint32_t i = 0; i < LIB_ROW_CELLS - 4; i++) blanks += std::string(" \0", 2);
        return blanks;
    }());
    EXPECT_EQ(freshl(5), 5u);
    EXPECT_EQ(cells.length, LIB_COUNT_LIMIT);
    EXPECT_EQ(bytes.length, written.size());
    EXPECT_EQ(Stored(bytes, bytes.length), written);
    DestroyWindow(window);
}

TEST(LibDll, ClrAsksTheWindowToRepaintAndClxDoesNot) {
    auto* outInit = Bind<decltype(OutInit)>("OutInit");
    auto* say = Bind<decltype(Say)>("Say");
    auto* clr = Bind<decltype(Clr)>("Clr");
    auto* clx = Bind<decltype(Clx)>("Clx");
    HWND window = CreateOutputWindow();
    OutDesc desc{nullptr, 0, ByteMode};
    seen = Seen{};
    seen.desc = &desc;
    ASSERT_EQ(outInit(window, &desc), 0u);
    DrainMessages();
    ValidateRect(window, nullptr);
    RECT update;
    ASSERT_FALSE(GetUpdateRect(window, &update, FALSE));
    const int paintsBefore = seen.paints;

    say(0, "before Clx");
    EXPECT_EQ(clx(0xC1C1C1C1), 0xC1C1C1C1u);
    EXPECT_EQ(desc.length, 0u);
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    DrainMessages();
    EXPECT_EQ(seen.paints, paintsBefore);

    say(0, "before Clr");
    uint8_t* data = desc.data;
    EXPECT_EQ(clr(0xC2C2C2C2), 0xC2C2C2C2u);
    EXPECT_EQ(desc.length, 0u);
    EXPECT_EQ(desc.data, data);
    EXPECT_EQ(desc.mode, ByteMode);
    EXPECT_EQ(Stored(desc, 10), "before Clr");
    // The whole client area is marked, with its background to be erased.
    ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_TRUE(EqualRect(&update, &client));
    const int erasesBefore = seen.erases;
    DrainMessages();
    EXPECT_EQ(seen.paints, paintsBefore + 1);
    EXPECT_EQ(seen.erases, erasesBefore + 1);
    EXPECT_EQ(seen.paintedLength, 0u);
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    seen.desc = nullptr;
    DestroyWindow(window);
}

}  // namespace

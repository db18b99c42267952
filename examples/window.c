/* A program with a window, writing through lib.dll and painting what lib
 * wrote: character cells with their colour attributes (CellMode), or a byte
 * stream with CR LF line ends (ByteMode). Any key switches the mode, Esc
 * ends. The title names the mode.
 *
 * From the kit's folder, with mingw-w64 (GCC):
 *   i686-w64-mingw32-gcc -std=c99 -mwindows -Iinclude examples/window.c -Llib -llib -o window.exe
 * with an MSVC-style compiler (cl or clang-cl, from a developer prompt):
 *   cl /Iinclude examples\window.c lib\lib.lib user32.lib gdi32.lib
 * with clang and lld-link and no Windows SDK, with the files of examples/nosdk:
 * doc/windows.md.
 * then copy bin/lib.dll beside window.exe.
 */
#include <windows.h>

#include "lib.h"

#define CAPTION "kvtools lib example"

/* The descriptor that lib writes into: this program owns it, lib fills it. */
static struct OutDesc out;

/* The sixteen colours of an attribute's four-bit halves. */
static const COLORREF palette[16] = {
    RGB(0, 0, 0),      RGB(0, 0, 128),   RGB(0, 128, 0),   RGB(0, 128, 128),
    RGB(128, 0, 0),    RGB(128, 0, 128), RGB(128, 128, 0), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(0, 0, 255),  RGB(0, 255, 0),   RGB(0, 255, 255),
    RGB(255, 0, 0),    RGB(255, 0, 255), RGB(255, 255, 0), RGB(255, 255, 255),
};

/* Attributes: background in the high four bits, character colour in the low. */
static void Write(HWND window) {
    SetWindowTextA(window, out.mode == ByteMode ? CAPTION " - ByteMode" : CAPTION " - CellMode");
    Clr(0); /* length 0, and the window is repainted: after a change of mode, output starts afresh */
    Say(0x1F00, " lib.dll in ");
    Say(0x1F00, out.mode == ByteMode ? "ByteMode: bytes, CR LF line ends " : "CellMode: cells in rows of 80 ");
    New(0);
    Say(0x0E00, "Yellow on black, ");
    Say(0x4F00, "white on red, ");
    Say(0x2A00, "bright green on green.");
    New(0);
    Say(0x0700, "Numbers: ");
    Ohd(Oin(12345678)); /* each export gives its value back */
    Ohw(0xBEEF);
    New(0);
    Say(0x0700, "DllTest: ");
    Oin(DllTest());
    New(0);
    Say(0x0B00, "Any key switches the mode, Esc ends.");
    New(0);
}

/* Cell k of length / 2 is in row k / LIB_ROW_CELLS. lib writes numbers, and the blanks
 * it makes, with attribute 0, black on black: painted here light grey on
 * black (7), as a text screen's default. */
static void PaintCells(HDC dc, int width, int height) {
    uint32_t cells = out.length / 2, k;
    for (k = 0; k < cells; k++) {
        char c = (char)out.data[2 * k];
        uint8_t attribute = out.data[2 * k + 1] != 0 ? out.data[2 * k + 1] : 0x07;
        SetTextColor(dc, palette[attribute & 15]);
        SetBkColor(dc, palette[attribute >> 4]);
        TextOutA(dc, (int)(k % LIB_ROW_CELLS) * width, (int)(k / LIB_ROW_CELLS) * height, &c, 1);
    }
}

/* Up to LIB_STORE_LIMIT bytes are stored; the length may run on past them. Bytes have
 * no attribute: light grey on black. */
static void PaintBytes(HDC dc, int height) {
    uint32_t stored = out.length < LIB_STORE_LIMIT ? out.length : LIB_STORE_LIMIT, start = 0, k;
    int y = 0;
    SetTextColor(dc, palette[7]);
    SetBkColor(dc, palette[0]);
    for (k = 0; k <= stored; k++) {
        if (k < stored && out.data[k] != '\r') continue;
        if (k > start) TextOutA(dc, 0, y, (const char*)out.data + start, (int)(k - start));
        y += height;
        start = k + 2; /* past CR LF */
        k++;
    }
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        TEXTMETRICA metrics;
        HDC dc = BeginPaint(window, &paint);
        SelectObject(dc, GetStockObject(ANSI_FIXED_FONT));
        GetTextMetricsA(dc, &metrics);
        if (out.data != NULL) {
            if (out.mode == ByteMode)
                PaintBytes(dc, metrics.tmHeight);
            else
                PaintCells(dc, metrics.tmAveCharWidth, metrics.tmHeight);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_KEYDOWN:
        if (wparam == VK_ESCAPE) {
            DestroyWindow(window);
        } else {
            out.mode = out.mode == ByteMode ? CellMode : ByteMode;
            Write(window);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    WNDCLASSA c = {0};
    HWND window;
    MSG msg;
    (void)previous;
    (void)line;
    if (DllTest() != 12345678) { /* the probe answers before OutInit too */
        MessageBoxA(NULL, "lib.dll did not answer DllTest", CAPTION, MB_OK);
        return 1;
    }
    c.lpfnWndProc = WindowProc;
    c.hInstance = instance;
    c.hCursor = LoadCursor(NULL, IDC_ARROW);
    c.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    c.lpszClassName = "kvtools-lib-example";
    RegisterClassA(&c);
    window = CreateWindowA(c.lpszClassName, CAPTION, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 700, 300,
                           NULL, NULL, instance, NULL);
    out.mode = CellMode; /* the mode is the caller's to set, before OutInit or after */
    OutInit(window, &out);
    Write(window);
    ShowWindow(window, show);
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return (int)msg.wParam;
}

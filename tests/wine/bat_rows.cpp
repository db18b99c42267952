// The demo kit's bat window shows every row that lib keeps. With --source it
// prints a bat program that fills all of lib's cells, row by row in its own
// background colour (the 38th row yellow, the part-filled 39th white).
// Without, it finds that program's window on the screen and reads the colour
// of each row back, top to bottom, along the client area's left edge; exit
// code 0 when every row is there in order, and it then closes the window.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib.h"

namespace {

// Every row that holds a cell of lib's count limit; the last may be part-filled.
const int kRows = (LIB_COUNT_LIMIT / 2 + LIB_ROW_CELLS - 1) / LIB_ROW_CELLS;

// The background of each row, as an attribute's high digit.
int Background(int row) {
    if (row == kRows - 1) return 14;
    if (row == kRows) return 15;
    return 1 + (row - 1) % 7;
}

// The colours of those backgrounds, as the window paints them.
COLORREF Colour(int background) {
    switch (background) {
        case 1: return RGB(0, 0, 170);
        case 2: return RGB(0, 170, 0);
        case 3: return RGB(0, 170, 170);
        case 4: return RGB(170, 0, 0);
        case 5: return RGB(170, 0, 170);
        case 6: return RGB(170, 85, 0);
        case 7: return RGB(170, 170, 170);
        case 14: return RGB(255, 255, 85);
        default: return RGB(255, 255, 255);
    }
}

void PrintSource() {
    std::printf("; every cell that lib keeps, one background colour a row\n");
    for (int row = 1; row <= kRows; row++) std::printf("say %X0 %s\n", Background(row), std::string(LIB_ROW_CELLS, ' ').c_str());
    std::printf("wait\n");
}

// The colours down the client area at two pixels from its left edge, one
// for each run of equal pixels.
std::vector<COLORREF> ColoursDown(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    POINT origin = {2, 0};
    ClientToScreen(window, &origin);
    const int height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC copy = CreateCompatibleDC(screen);
    HBITMAP column = CreateCompatibleBitmap(screen, 1, height);
    HGDIOBJ before = SelectObject(copy, column);
    BitBlt(copy, 0, 0, 1, height, screen, origin.x, origin.y, SRCCOPY);
    std::vector<COLORREF> runs;
    for (int y = 0; y < height; y++) {
        COLORREF c = GetPixel(copy, 0, y);
        if (runs.empty() || runs.back() != c) runs.push_back(c);
    }
    SelectObject(copy, before);
    DeleteObject(column);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    return runs;
}

std::string Describe(const std::vector<COLORREF>& colours) {
    std::string text;
    char one[16];
    for (COLORREF c : colours) {
        std::snprintf(one, sizeof one, " %06lX", static_cast<unsigned long>(c));
        text += one;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--source") {
        PrintSource();
        return 0;
    }
    std::vector<COLORREF> expected;
    for (int row = 1; row <= kRows; row++) expected.push_back(Colour(Background(row)));

    // A minute at most for the window, then for its rows to be painted.
    HWND window = nullptr;
    std::vector<COLORREF> seen;
    for (int i = 0; i < 1200; i++, Sleep(50)) {
        if (window == nullptr) window = FindWindowA("kvwin", "bat");
        if (window == nullptr || !IsWindowVisible(window)) continue;
        seen = ColoursDown(window);
        // Below the last row the window's own black may follow.
        if (seen.size() > expected.size() && seen.back() == RGB(0, 0, 0)) seen.pop_back();
        if (seen == expected) break;
    }
    if (window == nullptr) {
        std::printf("no window of class kvwin titled \"bat\" appeared\n");
        return 1;
    }
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (seen != expected) {
        std::printf("rows seen, top to bottom:%s\nexpected:%s\n", Describe(seen).c_str(), Describe(expected).c_str());
        return 1;
    }
    std::printf("all %d rows shown, the 38th yellow\n", kRows);
    return 0;
}

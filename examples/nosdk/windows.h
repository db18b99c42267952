/* The few Win32 declarations that the kit's examples use, for clang (or
 * clang-cl) building for *-pc-windows-msvc with no Windows SDK: the system's
 * own windows.h does not compile for that target without one. Put this
 * folder on the include path (-Iexamples/nosdk) and `#include <windows.h>`
 * takes this file. A program that calls more of Windows declares it here
 * and adds the function to the .def file of its DLL. Layouts and values are
 * Windows' own, for 32-bit and 64-bit Windows alike.
 */
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On 32-bit Windows __stdcall makes the called function pop its own arguments, so every system
   function and window procedure declared here must carry it; 64-bit compilers ignore the keyword. */
#define WINAPI __stdcall
#define CALLBACK __stdcall

#define FALSE 0
#define TRUE 1

/* Win32 functions may report success with any nonzero BOOL, so test results against FALSE, not
   TRUE. */
typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
/* Windows keeps long at 32 bits even in 64-bit builds, so DWORD and LONG stay four bytes on both. */
typedef unsigned long DWORD;
typedef unsigned int UINT;
typedef long LONG;
typedef char* LPSTR;
typedef const char* LPCSTR;
/* These three are pointer-sized, four bytes on 32-bit and eight on 64-bit, so a message can carry
   a pointer or handle. */
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;

/* Each handle kind is a pointer to its own incomplete struct, so the compiler rejects passing one
   kind where another is expected; HGDIOBJ is void*, which is why a stock object must be cast back,
   as in (HBRUSH)GetStockObject(...). */
typedef struct HWND__* HWND;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HICON__* HICON;
typedef HICON HCURSOR;
typedef struct HBRUSH__* HBRUSH;
typedef struct HMENU__* HMENU;
typedef struct HDC__* HDC;
typedef void* HGDIOBJ;

/* Windows reads and writes these records itself, so field order, types and sizes must stay exactly
   as they are. */
typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

/* BeginPaint fills the whole record, the 32 reserved bytes included, so dropping them would let it
   write past a smaller record. */
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT;

typedef struct tagTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICA;

/* Red fills bits 0-7, green 8-15 and blue 16-23, each cut to a byte first: RGB(0, 0, 128) is
   0x00800000. */
#define RGB(r, g, b) ((COLORREF)((BYTE)(r) | ((WORD)(BYTE)(g) << 8) | ((DWORD)(BYTE)(b) << 16)))
/* A resource number up to 0xFFFF passed as a pointer; Windows reads such a pointer as the number,
   not as a string, as with IDC_ARROW. */
#define MAKEINTRESOURCEA(i) ((LPSTR)(uintptr_t)(WORD)(i))

#define WM_DESTROY 0x0002
#define WM_PAINT 0x000F
#define WM_KEYDOWN 0x0100
#define VK_ESCAPE 0x1B
#define MB_OK 0x0
#define SW_SHOWDEFAULT 10
#define WS_OVERLAPPEDWINDOW 0x00CF0000L
/* As an int this is the most negative value, which asks Windows to choose the position or size. */
#define CW_USEDEFAULT ((int)0x80000000)
#define IDC_ARROW MAKEINTRESOURCEA(32512)
/* Indexes for GetStockObject, not handles. */
#define BLACK_BRUSH 4
#define ANSI_FIXED_FONT 11

/* kernel32.dll */
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(UINT code);
__declspec(dllimport) HMODULE WINAPI GetModuleHandleA(LPCSTR name);
__declspec(dllimport) LPSTR WINAPI GetCommandLineA(void);

/* user32.dll */
__declspec(dllimport) int WINAPI MessageBoxA(HWND window, LPCSTR text, LPCSTR caption, UINT type);
__declspec(dllimport) BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
__declspec(dllimport) BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
__declspec(dllimport) HDC WINAPI BeginPaint(HWND window, PAINTSTRUCT* paint);
__declspec(dllimport) BOOL WINAPI EndPaint(HWND window, const PAINTSTRUCT* paint);
__declspec(dllimport) BOOL WINAPI DestroyWindow(HWND window);
/* Queues WM_QUIT, on which GetMessageA returns 0 and the message's wParam holds this code. */
__declspec(dllimport) void WINAPI PostQuitMessage(int code);
__declspec(dllimport) LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
__declspec(dllimport) HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
__declspec(dllimport) WORD WINAPI RegisterClassA(const WNDCLASSA* windowclass);
__declspec(dllimport) HWND WINAPI CreateWindowExA(DWORD exstyle, LPCSTR classname, LPCSTR title, DWORD style, int x, int y,
                                                  int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                                  void* param);
__declspec(dllimport) BOOL WINAPI ShowWindow(HWND window, int show);
/* Returns -1 on failure, so a loop must go on only while the result is greater than 0. */
__declspec(dllimport) BOOL WINAPI GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
__declspec(dllimport) BOOL WINAPI TranslateMessage(const MSG* msg);
__declspec(dllimport) LRESULT WINAPI DispatchMessageA(const MSG* msg);
/* The A (single-byte text) functions behind the names without a suffix; CreateWindowA passes an
   extended style of 0. */
#define LoadCursor LoadCursorA
#define CreateWindowA(classname, title, style, x, y, width, height, parent, menu, instance, param) \
    CreateWindowExA(0, classname, title, style, x, y, width, height, parent, menu, instance, param)

/* gdi32.dll */
__declspec(dllimport) COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
__declspec(dllimport) COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
/* The text is counted by `length`, so it need not end with a zero byte. */
__declspec(dllimport) BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
__declspec(dllimport) HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
__declspec(dllimport) HGDIOBJ WINAPI GetStockObject(int object);
__declspec(dllimport) BOOL WINAPI GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);

/* The program's own entry, which start-windows.c calls. */
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show);

#ifdef __cplusplus
}
#endif

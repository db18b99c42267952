// The five services that this system asks of the platform, and nothing else.
//
// On Windows these are the system's own exports from KERNEL32 and USER32,
// called directly through the import table, so each program imports exactly
// the services it calls. Elsewhere one implementation is linked in their
// place: the POSIX stand-in for the host tools, or a recording fake in tests.
#pragma once
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define PLATFORM_API __attribute__((stdcall, dllimport))
#else
#define PLATFORM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Show states, box types, answers and allocation flags as the platform numbers them.
enum : uint32_t { SW_SHOWNORMAL = 1 };
enum : uint32_t {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_ABORTRETRYIGNORE = 2,
    MB_YESNOCANCEL = 3,
    MB_YESNO = 4,
    MB_RETRYCANCEL = 5,
};
// The answers are macros, as runtime.h gives them to programs: whichever
// header comes first defines them.
#ifndef IDOK
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#endif
enum : uint32_t { GMEM_FIXED = 0 };
// What the program starter answers when no program of the name was found.
enum : uint32_t { START_FILE_NOT_FOUND = 2 };

// Starts the program named at the head of `line` with the rest as its
// arguments and returns at once; above 31 when it started.
PLATFORM_API uint32_t WinExec(const char* line, uint32_t show);

// A modal box with no owner; the answer of the chosen button, 0 when no box
// could be shown.
PLATFORM_API int32_t MessageBoxA(void* owner, const char* text, const char* caption, uint32_t type);

// A block of `size` bytes that stays in place until the process ends; null on failure.
PLATFORM_API void* GlobalAlloc(uint32_t flags, size_t size);

// Ends the process with `code`.
PLATFORM_API __attribute__((noreturn)) void ExitProcess(uint32_t code);

// Marks the window's client area (all of it when `rect` is null) for repainting.
PLATFORM_API int32_t InvalidateRect(void* window, const void* rect, int32_t erase);

#ifdef __cplusplus
}
#endif

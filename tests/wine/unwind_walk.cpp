// lib.dll's unwind data, as a debugger, a crash dump or a caller's handler
// uses it on 64-bit Windows: OutInit given no record faults inside lib.dll
// (the documented access violation); the handler walks the stack from the
// fault, frame by frame through lib.dll's unwind data, back to the call in
// this program. Without unwind data for the faulting function, or with
// data that describes its frame wrongly, the walk does not arrive there.
#include <windows.h>

#include <cstdio>

#include "lib.h"

static HMODULE Lib;

static bool Inside(HMODULE module, DWORD64 address) {
    auto base = reinterpret_cast<DWORD64>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(reinterpret_cast<char*>(module) + dos->e_lfanew);
    return address >= base && address < base + nt->OptionalHeader.SizeOfImage;
}

// Not a tail call: its frame stays on the stack while OutInit runs.
extern "C" __attribute__((noinline)) void CallOutInit() {
    uint32_t result = OutInit(nullptr, nullptr);
    __asm__ volatile("" : : "r"(result));
}

static LONG CALLBACK OnFault(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) return EXCEPTION_CONTINUE_SEARCH;
    CONTEXT context = *info->ContextRecord;
    if (!Inside(Lib, context.Rip)) {
        std::printf("FAIL: the access violation is at %#llx, outside lib.dll\n", context.Rip);
        ExitProcess(1);
    }
    int frames = 0;
    while (Inside(Lib, context.Rip)) {
        DWORD64 base = 0;
        RUNTIME_FUNCTION* function = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
        if (function == nullptr) {
            std::printf("FAIL: no unwind data for lib.dll+%#llx\n", context.Rip - reinterpret_cast<DWORD64>(Lib));
            ExitProcess(1);
        }
        void* handler_data = nullptr;
        DWORD64 frame = 0;
        RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, function, &context, &handler_data, &frame, nullptr);
        frames++;
    }
    // The return address in the caller's frame: within CallOutInit.
    DWORD64 base = 0;
    RUNTIME_FUNCTION* caller = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
    if (caller == nullptr || base + caller->BeginAddress != reinterpret_cast<DWORD64>(&CallOutInit)) {
        std::printf("FAIL: after %d frames of lib.dll the walk arrived at %#llx, not in CallOutInit (%p)\n", frames,
                    context.Rip, reinterpret_cast<void*>(&CallOutInit));
        ExitProcess(1);
    }
    std::printf("PASS: OutInit(NULL) faulted at lib.dll+%#llx; %d frame(s) of lib.dll unwound to CallOutInit+%#llx\n",
                info->ContextRecord->Rip - reinterpret_cast<DWORD64>(Lib), frames,
                context.Rip - reinterpret_cast<DWORD64>(&CallOutInit));
    ExitProcess(0);
}

int main() {
    Lib = GetModuleHandleA("lib.dll");
    AddVectoredExceptionHandler(1, OnFault);
    CallOutInit();
    std::printf("FAIL: OutInit(NULL) returned\n");
    return 1;
}

// The six message boxes, each a thin layer over the platform's box.
#include "platform.h"
#include "runtime.h"

// The box is given no owner window, and MessageBoxA's answer is dropped, so a box that failed and
// one that was closed look the same here.
void MsgOk(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, MB_OK);
}

int32_t MsgOkCancel(const char* text, const char* caption) {
    // The platform's answer is returned as it comes, so IDOK to IDNO in runtime.h must match its
    // numbering.
    return MessageBoxA(nullptr, text, caption, MB_OKCANCEL);
}

int32_t MsgAbortRetryIgnore(const char* text, const char* caption) {
    return MessageBoxA(nullptr, text, caption, MB_ABORTRETRYIGNORE);
}

int32_t MsgYesNoCancel(const char* text, const char* caption) {
    return MessageBoxA(nullptr, text, caption, MB_YESNOCANCEL);
}

int32_t MsgYesNo(const char* text, const char* caption) {
    return MessageBoxA(nullptr, text, caption, MB_YESNO);
}

int32_t MsgRetryCancel(const char* text, const char* caption) {
    return MessageBoxA(nullptr, text, caption, MB_RETRYCANCEL);
}

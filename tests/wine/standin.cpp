// Stands in for a program that a launcher starts (editor, compiler,
// translator, demo): it records when its process was created and the command
// line it was given, in started.log in the current folder, and ends.
//
// Built with FORWARD_TO_SYSTEM_INTERPRETER it stands in for cmd.exe: after the
// record it hands its command line on to the system's own interpreter, waits
// for it and ends with its exit code, so what the line asks for still happens.
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

uint64_t CreationTime() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

// One record a line: "<creation time>|<command line>". Programs started one
// after another may write at the same time, so a named mutex keeps records whole.
void Record(const std::string& record) {
    HANDLE lock = CreateMutexA(nullptr, FALSE, "kvtools-standin-log");
    WaitForSingleObject(lock, INFINITE);
    HANDLE log = CreateFileA("started.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(log, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(log);
    ReleaseMutex(lock);
    CloseHandle(lock);
}

#ifdef FORWARD_TO_SYSTEM_INTERPRETER
DWORD Forward(char* line) {
    char program[MAX_PATH];
    UINT length = GetSystemDirectoryA(program, MAX_PATH);
    lstrcpynA(program + length, "\\cmd.exe", MAX_PATH - length);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 9009;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}
#endif

}  // namespace

int main() {
    char* line = GetCommandLineA();
    Record(std::to_string(CreationTime()) + "|" + line + "\n");
#ifdef FORWARD_TO_SYSTEM_INTERPRETER
    return static_cast<int>(Forward(line));
#else
    return 0;
#endif
}

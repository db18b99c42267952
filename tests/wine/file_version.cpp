// Reads back, through the system's own calls, what Windows shows of a
// shipped file: its version resource (GetFileVersionInfo), and for a
// program the application manifest, which must make an activation context
// (that is, parse, and name assemblies that the system has).
//
// usage: file_version FILE...   each FILE is checked against the project's
// version and its own name. Exit code 1 on any fault.
#include <windows.h>

#include "kvtools_version.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

static int failures = 0;

static void Fail(const char* file, const std::string& what) {
    std::printf("FAIL: %s: %s\n", file, what.c_str());
    ++failures;
}

static std::string Text(const std::vector<char>& info, const char* name) {
    char* value = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) {
        return "(none)";
    }
    return std::string(value, strnlen(value, length));
}

static void CheckVersion(const char* file) {
    const char* version = KVTOOLS_VERSION;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    std::vector<char> info(size);
    if (size == 0 || !GetFileVersionInfoA(file, 0, size, info.data())) {
        Fail(file, "GetFileVersionInfo finds no version resource");
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        Fail(file, "no fixed file information");
        return;
    }
    DWORD high = MAKELONG(KVTOOLS_VERSION_MINOR, KVTOOLS_VERSION_MAJOR), low = MAKELONG(0, KVTOOLS_VERSION_PATCH);
    if (fixed->dwFileVersionMS != high || fixed->dwFileVersionLS != low || fixed->dwProductVersionMS != high ||
        fixed->dwProductVersionLS != low) {
        Fail(file, "the fixed file and product versions are not " + std::string(version));
    }
    DWORD type = std::strstr(file, ".exe") ? VFT_APP : VFT_DLL;
    if (fixed->dwFileType != type) {
        Fail(file, "file type " + std::to_string(fixed->dwFileType));
    }
    for (const char* name : {"FileVersion", "ProductVersion"}) {
        if (Text(info, name) != version) {
            Fail(file, std::string(name) + " is '" + Text(info, name) + "'");
        }
    }
    const char* base = file;
    for (const char* at = file; *at; ++at) {
        if (*at == '\\' || *at == '/') {
            base = at + 1;
        }
    }
    if (Text(info, "OriginalFilename") != base) {
        Fail(file, "OriginalFilename is '" + Text(info, "OriginalFilename") + "'");
    }
    for (const char* name : {"FileDescription", "ProductName", "LegalCopyright"}) {
        if (Text(info, name) == "(none)") {
            Fail(file, std::string("no ") + name);
        }
    }
    std::printf("%s: %s %s, \"%s\"\n", base, Text(info, "ProductName").c_str(), Text(info, "FileVersion").c_str(),
                Text(info, "FileDescription").c_str());
}

static void CheckManifest(const char* file) {
    std::printf("%s: its manifest\n", file);
    ACTCTXA context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = file;
    context.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE made = CreateActCtxA(&context);
    if (made == INVALID_HANDLE_VALUE) {
        Fail(file, "its manifest makes no activation context: error " + std::to_string(GetLastError()));
        return;
    }
    ReleaseActCtx(made);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: file_version FILE...\n");
        return 2;
    }
    // Each line as it is known, so that a run cut short shows how far it came.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for (int i = 1; i < argc; ++i) {
        std::printf("%s:\n", argv[i]);
        CheckVersion(argv[i]);
        if (std::strstr(argv[i], ".exe")) {
            CheckManifest(argv[i]);
        }
    }
    std::printf(failures ? "%d faults\n" : "OK\n", failures);
    return failures ? 1 : 0;
}

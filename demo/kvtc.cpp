// Stand-in for the language's compiler (tolvanik) and translator (sarpenol).
// It checks the source's statements and makes the program: the prebuilt
// runner that lies beside it, joined with the checked source. The
// translator's import file names the library that the program binds.
//
//   tolvanik.exe SOURCE PROGRAM
//   sarpenol.com SOURCE PROGRAM IMPORT
//
// Its messages quote the source, which may hold anything: they reach the
// terminal escaped.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "language.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(AS_TRANSLATOR)
static const char* const kName = "sarpenol";
static const language::Kind kKind = language::Kind::Window;
static const int kArgs = 3;
static const char* const kRunner = "kvwin";
#else
static const char* const kName = "tolvanik";
static const language::Kind kKind = language::Kind::Runtime;
static const int kArgs = 2;
static const char* const kRunner = "kvrun";
#endif

#if defined(_WIN32)
static const char* const kRunnerSuffix = ".exe";
#else
static const char* const kRunnerSuffix = "";
#endif

// A refused compile leaves no program behind: the launcher starts the
// program right after the compile, and an older one would then run as if it
// were fresh. Where the older one cannot be removed, that is said too. On
// Windows the compiler is started with no console to print to, so the
// message is shown in a box as well.
static std::string programPath;

static int Refuse(const std::string& message) {
    std::string kept;
    if (!programPath.empty()) {
        if (std::remove(programPath.c_str()) != 0 && errno != ENOENT)
            kept = "the older " + programPath + " could not be removed (" + std::strerror(errno) +
                   "): it was not made from this source";
        language::Report("refused " + programPath);
    }
    std::fprintf(stderr, "%s: %s\n", kName, language::Shown(message).c_str());
    if (!kept.empty()) std::fprintf(stderr, "%s: %s\n", kName, language::Shown(kept).c_str());
#if defined(_WIN32)
    std::string text = message + "\n\n" +
                       (!kept.empty()           ? kept + "."
                        : programPath.empty() ? std::string("No program was made.")
                                              : "No program was made; " + programPath + " was removed.");
    MessageBoxA(nullptr, text.c_str(), kName, MB_OK | MB_ICONERROR);
#endif
    return 1;
}

// The import file names one library: "library NAME".
static bool ReadImport(const std::string& path, std::string& library, std::string& error) {
    std::string data;
    if (!language::ReadFile(path, data)) {
        error = "cannot read the import file " + path + " (" + std::strerror(errno) + ")";
        return false;
    }
    std::vector<language::Statement> st;
    if (!language::Parse(data, language::Kind::Window, true, st, error)) {
        error = path + ":" + error;
        return false;
    }
    if (st.size() != 1 || st[0].op != "library" || st[0].text.empty()) {
        error = path + ": it names one library: 'library NAME'";
        return false;
    }
    library = st[0].text;
    return true;
}

#if defined(_WIN32)
static unsigned long ProcessId() {
    return GetCurrentProcessId();
}
#else
static unsigned long ProcessId() {
    return static_cast<unsigned long>(getpid());
}

// The program being written, under its temporary name, for the signal
// handler: a compile that is ended midway leaves nothing behind.
static char temporary[4096];

static void DropTemporary(int signal) {
    unlink(temporary);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

static void DropTemporaryOnSignals(const std::string& path) {
    std::snprintf(temporary, sizeof temporary, "%s", path.c_str());
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        struct sigaction before;
        sigaction(signal, nullptr, &before);
        if (before.sa_handler != SIG_IGN) std::signal(signal, DropTemporary);
    }
}
#endif

// Writes beside the target under a name of this process's own, then
// renames: a program that is running keeps its old file, nobody starts a
// half-written one, and two compiles at once do not write into one file.
// False with `error` set to the system's reason.
static bool WriteProgram(const std::string& path, const std::string& bytes, std::string& error) {
    std::string temp = language::FolderOf(path) + "/." + kName + "-" + std::to_string(ProcessId()) + ".tmp";
#if !defined(_WIN32)
    DropTemporaryOnSignals(temp);
#endif
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!ok) error = std::strerror(errno);
    if (std::fclose(f) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
#if defined(_WIN32)
    std::remove(path.c_str());
#else
    if (ok && chmod(temp.c_str(), 0755) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
#endif
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    if (ok) error = std::strerror(errno);
    std::remove(temp.c_str());
    return false;
}

int main(int argc, char** argv) {
    if (argc != kArgs + 1)
        return Refuse(kArgs == 2 ? "usage: tolvanik.exe SOURCE PROGRAM"
                                 : "usage: sarpenol.com SOURCE PROGRAM IMPORT");
    std::string source = argv[1], program = argv[2];
    programPath = program;

    std::string text;
    if (!language::ReadFile(source, text))
        return Refuse("cannot read the source " + source + " (" + std::strerror(errno) + ")");
    std::vector<language::Statement> statements;
    std::string error;
    if (!language::Parse(text, kKind, false, statements, error)) return Refuse(source + ":" + error);

    std::string library;
    if (kArgs == 3 && !ReadImport(argv[3], library, error)) return Refuse(error);
    if (!library.empty()) text = "library " + library + "\n" + text;

    std::string runnerPath = language::FolderOf(language::OwnPath()) + "/" + kRunner + kRunnerSuffix;
    std::string runner;
    if (!language::ReadFile(runnerPath, runner))
        return Refuse("cannot read the runner " + runnerPath + " (" + std::strerror(errno) + ")");
    if (!WriteProgram(program, language::Join(runner, text), error))
        return Refuse("cannot write " + program + ": " + error);
    if (statements.empty())
        std::fprintf(stderr, "%s: warning: %s has no statements: %s shows nothing\n", kName,
                     language::Shown(source).c_str(), language::Shown(program).c_str());
    std::printf("%s: %s -> %s, %zu statement%s\n", kName, language::Shown(source).c_str(),
                language::Shown(program).c_str(), statements.size(), statements.size() == 1 ? "" : "s");
    language::Report("made " + program);
    return 0;
}

// Stand-in for the language's compiler (tolvanik) and translator (sarpenol).
// It checks the source's statements and makes the program: the prebuilt
// runner that lies beside it, joined with the checked source. The
// translator's import file names the library that the program binds.
//
//   tolvanik.exe SOURCE PROGRAM
//   sarpenol.com SOURCE PROGRAM IMPORT
#include <cstdio>
#include <string>
#include <vector>

#include "language.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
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
// were fresh. On Windows the compiler is started with no console to print
// to, so the message is shown in a box as well.
static std::string programPath;

static int Refuse(const std::string& message) {
    if (!programPath.empty()) std::remove(programPath.c_str());
    std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
#if defined(_WIN32)
    std::string text = message + "\n\nNo program was made" +
                       (programPath.empty() ? std::string(".") : "; " + programPath + " was removed.");
    MessageBoxA(nullptr, text.c_str(), kName, MB_OK | MB_ICONERROR);
#endif
    return 1;
}

// The import file names one library: "library NAME".
static bool ReadImport(const std::string& path, std::string& library, std::string& error) {
    std::string data;
    if (!language::ReadFile(path, data)) {
        error = "cannot read the import file " + path;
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

// Writes beside the target, then renames: a program that is running keeps
// its old file, and nobody starts a half-written one.
static bool WriteProgram(const std::string& path, const std::string& bytes) {
    std::string temp = language::FolderOf(path) + "/." + kName + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
#if defined(_WIN32)
    std::remove(path.c_str());
#else
    ok = ok && chmod(temp.c_str(), 0755) == 0;
#endif
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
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
    if (!language::ReadFile(source, text)) return Refuse("cannot read the source " + source);
    std::vector<language::Statement> statements;
    std::string error;
    if (!language::Parse(text, kKind, false, statements, error)) return Refuse(source + ":" + error);

    std::string library;
    if (kArgs == 3 && !ReadImport(argv[3], library, error)) return Refuse(error);
    if (!library.empty()) text = "library " + library + "\n" + text;

    std::string runnerPath = language::FolderOf(language::OwnPath()) + "/" + kRunner + kRunnerSuffix;
    std::string runner;
    if (!language::ReadFile(runnerPath, runner)) return Refuse("cannot read the runner " + runnerPath);
    if (!WriteProgram(program, language::Join(runner, text))) return Refuse("cannot write " + program);
    std::printf("%s: %s -> %s, %zu statement%s\n", kName, source.c_str(), program.c_str(), statements.size(),
                statements.size() == 1 ? "" : "s");
    return 0;
}

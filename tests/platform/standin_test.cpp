// The POSIX stand-in of the platform: how it reads command lines and finds
// programs, the interpreter's archive copy and what it takes, how boxes are
// answered from a script or a terminal, and that started programs run
// detached.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "copy.h"
#include "files.h"
#include "platform.h"

namespace {

namespace fs = std::filesystem;

using support::ReadFile;
using support::WaitFor;
using support::WriteFile;

// A scratch folder, removed with everything in it.
struct Scratch : support::Scratch {
    Scratch() : support::Scratch("standin") {}
};

// How long a started program may take to show what it did.
constexpr int kSeconds = 10;

// Puts `fd` in place of standard input or error for one test, and back.
struct Replace {
    // The descriptor being replaced, 0 or 2 in these tests.
    int target;
    // A copy of what `target` held before, kept open so the destructor can put it back.
    int saved;
    // Takes ownership of `fd`: after dup2 it is closed, so a caller that still needs the
    // descriptor must pass a dup of it, as AskFromScript and AskAtTerminal do.
    Replace(int fd, int target) : target(target), saved(dup(target)) {
        dup2(fd, target);
        close(fd);
    }
    // Restoring from `saved` and closing it leaves the descriptor table as it was; nested Replace
    // objects unwind in reverse order, so each puts back what it found.
    ~Replace() {
        dup2(saved, target);
        close(saved);
    }
};

// Standard input reading `content` from a pipe, then its end.
int PipeWith(const std::string& content) {
    // The whole content is written before anything reads, so it must fit in the pipe's buffer or
    // the write blocks; closing the write end lets a reader see end of input right after the
    // content.
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(ends[1]);
    return ends[0];
}

// Reads until read returns 0 at end of input or -1 on error; both stop the loop, so an error gives
// what was read so far.
std::string ReadAll(int fd) {
    std::string text;
    char chunk[256];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, got);
    return text;
}

// Sizes both buffers from the line: the words never need more bytes than the line plus a
// terminator, and each word but the last takes at least two characters with its separator, so n
// words need at least 2n-1 characters; "a b" (3 characters) has 2 words plus the null, and 3/2+2
// gives exactly those 3 slots.
std::vector<std::string> Split(const char* line) {
    std::vector<char> text(strlen(line) + 1);
    std::vector<char*> words(strlen(line) / 2 + 2);
    int count = SplitCommandLine(line, text.data(), words.data());
    // The word list must end with a null pointer right after the counted words.
    EXPECT_EQ(words[count], nullptr);
    return std::vector<std::string>(words.begin(), words.begin() + count);
}

// Each case is a whole command line and the words it must split into; the line is also the trace
// shown on failure.
TEST(CommandLine, SplitsAsThePlatformDoes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // Worked cases: in "p a\"b c\"d" the quote opens inside the word, keeps the space and closes
    // before d, giving "ab cd"; in "p \"a\"\"b\"" a doubled quote inside a group yields one quote;
    // two backslashes before a quote give one backslash and the quote groups, three give one
    // backslash and a plain quote.
    const Case cases[] = {
        {"notepad.exe ForBegin.kvt", {"notepad.exe", "ForBegin.kvt"}},
        {"copy bat.* pelmar ", {"copy", "bat.*", "pelmar"}},
        {"  a \t b   c", {"a", "b", "c"}},
        {"", {}},
        {" \t ", {}},
        // The program's name: quotes group, backslashes are plain.
        {"\"c:\\Program Files\\x.exe\" arg", {"c:\\Program Files\\x.exe", "arg"}},
        {"\"c:\\dir\\\" b", {"c:\\dir\\", "b"}},
        {"c:\\wind\\notepad.exe bat.kvt", {"c:\\wind\\notepad.exe", "bat.kvt"}},
        // Arguments: quotes group and may sit inside a word.
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\" x", {"p", "", "x"}},
        {"p \"open to the end", {"p", "open to the end"}},
        {"p \"a\"\"b\"", {"p", "a\"b"}},
        // Backslashes count only before a quote.
        {"p a\\b a\\\\b", {"p", "a\\b", "a\\\\b"}},
        {"p \\\"x", {"p", "\"x"}},
        {"p \\\\\"a b\"", {"p", "\\a b"}},
        {"p \\\\\\\"a b", {"p", "\\\"a", "b"}},
        {"p tail\\", {"p", "tail\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Split(c.line), c.words);
    }
}

TEST(CommandLine, MapsPlatformPaths) {
    // A drive letter and colon are dropped, so "c:\\" becomes the root and "c:notepad.exe" becomes
    // relative; backslashes become slashes; "1:" is no drive letter and stays, and a one-letter
    // name is left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"c:\\wind\\notepad.exe", "/wind/notepad.exe"},
        {"D:\\x", "/x"},
        {"c:notepad.exe", "notepad.exe"},
        {"dir\\sub\\x.exe", "dir/sub/x.exe"},
        {"notepad.exe", "notepad.exe"},
        {"/usr/bin/env", "/usr/bin/env"},
        {"1:\\x", "1:/x"},
        {"c", "c"},
    };
    for (const auto& [from, to] : cases) {
        std::string name = from;
        // Mapped in place in the string's own buffer; no case makes the name longer.
        MapPlatformPath(name.data());
        // Compares up to the first null, so a terminator the mapping writes inside the buffer ends
        // the name even though the std::string keeps its old size.
        EXPECT_EQ(name.c_str(), std::string(to)) << from;
    }
}

// Runs the test in `folder` with PATH set to `path`, and back.
struct WorkIn {
    // Both are saved as the object is built, before the constructor changes them; an unset PATH is
    // saved as an empty string and comes back set but empty.
    fs::path saved = fs::current_path();
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    WorkIn(const fs::path& folder, const std::string& path) {
        fs::current_path(folder);
        setenv("PATH", path.c_str(), 1);
    }
    ~WorkIn() {
        fs::current_path(saved);
        setenv("PATH", savedPath.c_str(), 1);
    }
};

// Read, write and run for the owner, enough for the searched programs and the recorders.
const fs::perms kRunnable = fs::perms::owner_all;
// Where the recording programs find their own tools.
const std::string kSystemPath = "/usr/bin:/bin";

TEST(FindProgram, LooksInTheCurrentFolderThenOnPath) {
    Scratch scratch;
    // A folder named like a program, which the search must pass over.
    fs::create_directories(scratch.path / "work" / "folder.exe");
    fs::create_directories(scratch.path / "one");
    fs::create_directories(scratch.path / "two");
    WriteFile(scratch.path / "work" / "both.exe", "", kRunnable);
    WriteFile(scratch.path / "one" / "both.exe", "", kRunnable);
    WriteFile(scratch.path / "work" / "plain.exe", "");
    WriteFile(scratch.path / "two" / "plain.exe", "", kRunnable);
    WriteFile(scratch.path / "two" / "folder.exe", "", kRunnable);
    // The copy in "one" is not runnable, so the one in "two" must be taken.
    WriteFile(scratch.path / "one" / "later.exe", "");
    WriteFile(scratch.path / "two" / "later.exe", "", kRunnable);
    // PATH starts with two empty entries before "one" and "two"; both.exe is then found in the
    // working folder ahead of "one".
    WorkIn work(scratch.path / "work", "::" + (scratch.path / "one").string() + ":" + (scratch.path / "two").string());

    struct Case {
        const char* name;
        bool found;
        std::string path;
    };
    const Case cases[] = {
        {"both.exe", true, "./both.exe"},
        // Not runnable, or not a file: the search goes on.
        {"plain.exe", true, (scratch.path / "two" / "plain.exe").string()},
        {"folder.exe", true, (scratch.path / "two" / "folder.exe").string()},
        {"later.exe", true, (scratch.path / "two" / "later.exe").string()},
        {"nowhere.exe", false, ""},
        // A name with a folder is taken as given, present or not.
        {"sub/both.exe", true, "sub/both.exe"},
        {"/wind/notepad.exe", true, "/wind/notepad.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char path[4096] = "";
        EXPECT_EQ(FindProgram(c.name, path, sizeof path), c.found);
        if (c.found) EXPECT_EQ(std::string(path), c.path);
    }
    char small[8];
    // "./both.exe" and its null need 11 bytes, more than the 8 given, so the search reports
    // failure instead of a cut path.
    EXPECT_FALSE(FindProgram("both.exe", small, sizeof small));
}

TEST(Wildcard, MatchesAsTheInterpreterReadsIt) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // Matching ignores case; a trailing ".*" also matches a name with no dot, as "bat.*" with
    // "bat"; a star spans dots, as "bat.*" with "bat.exe.bak", but "*.kvt" must still end the
    // name.
    const Case cases[] = {
        {"bat.*", "bat", true},        {"bat.*", "bat.exe", true},   {"bat.*", "bat.kvt", true},
        {"bat.*", "BAT.EXE", true},    {"bat.*", "bat.exe.bak", true}, {"bat.*", "batch.exe", false},
        {"bat.*", "xbat.kvt", false},  {"bat.*", "ba", false},       {"bat.*", "bat_old", false},
        {"bat.", "bat", true},         {"bat", "bat.exe", false},    {"*.*", "README", true},
        {"*", ".hidden", true},        {"*.kvt", "bat.kvt", true},   {"*.kvt", "bat.kvt.old", false},
        {"b?t.*", "bit.c", true},      {"b?t.*", "bt.c", false},     {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbY", false},      {"**x", "x", true},           {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

// The demo's files beside others, and a folder whose name also matches.
void MakeDemoFiles(const fs::path& folder) {
    // Matches "bat.*" but is a folder; the copy tests show it is not taken.
    fs::create_directories(folder / "bat.d");
    WriteFile(folder / "bat.kvt", "source of bat\n");
    // 100000 bytes plus "end" make 100003, the size the copy tests wait for to know a copy is
    // whole.
    WriteFile(folder / "bat.exe", std::string(100000, 'x') + "end", kRunnable);
    WriteFile(folder / "bat", "");
    // Upper case, so it matches "bat.*" only because case is ignored.
    WriteFile(folder / "BAT.LOG", "log");
    // Starts like the demo's names but does not match "bat.*".
    WriteFile(folder / "batch.txt", "not the demo's");
    WriteFile(folder / "import.clb", "library");
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // directory_iterator gives no order, so the names are sorted; byte order puts "BAT.LOG" before
    // the lower-case names.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Copy, TakesEveryMatchingFileIntoTheFolderItCreates) {
    Scratch scratch;
    MakeDemoFiles(scratch.path / "src");
    const std::string dest = (scratch.path / "pelmar").string();
    // The destination does not exist yet, so CopyMatching must create it.
    CopyMatching((scratch.path / "src" / "bat.*").c_str(), dest.c_str());

    // Only the four matching files arrive: the folder bat.d and the non-matching batch.txt and
    // import.clb stay behind.
    EXPECT_EQ(Names(dest), (std::vector<std::string>{"BAT.LOG", "bat", "bat.exe", "bat.kvt"}));
    for (const char* name : {"BAT.LOG", "bat", "bat.exe", "bat.kvt"})
        EXPECT_EQ(ReadFile(dest + "/" + name), ReadFile(scratch.path / "src" / name)) << name;
    // The run permission of bat.exe is carried over to its copy.
    EXPECT_NE(fs::status(dest + "/bat.exe").permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(Copy, OverwritesOlderCopiesWhole) {
    Scratch scratch;
    MakeDemoFiles(scratch.path);
    fs::create_directories(scratch.path / "pelmar");
    // Longer than the new content, so a copy that did not truncate would leave its tail after
    // "source of bat\n".
    WriteFile(scratch.path / "pelmar" / "bat.kvt", "an older and much longer source of bat\n");
    // A file that matches nothing must survive a copy into its folder.
    WriteFile(scratch.path / "pelmar" / "kept.txt", "kept");
    // The working folder is the scratch folder, so the relative pattern and destination resolve
    // inside it.
    WorkIn work(scratch.path, "");
    CopyMatching("bat.*", "pelmar");

    EXPECT_EQ(ReadFile(scratch.path / "pelmar" / "bat.kvt"), "source of bat\n");
    EXPECT_EQ(ReadFile(scratch.path / "pelmar" / "kept.txt"), "kept");
}

TEST(Copy, CreatesNothingWhenNothingMatchesAndNeverCopiesAFileOntoItself) {
    Scratch scratch;
    MakeDemoFiles(scratch.path);
    WorkIn work(scratch.path, "");
    // Neither a pattern with no match nor one in a missing folder may create the destination.
    CopyMatching("zzz.*", "pelmar");
    CopyMatching("missing/bat.*", "pelmar");
    EXPECT_FALSE(fs::exists(scratch.path / "pelmar"));

    // Copying into the source's own folder makes each file its own destination; unchanged contents
    // and the full 100003 bytes show no file was emptied by it.
    CopyMatching("bat.*", ".");
    EXPECT_EQ(ReadFile(scratch.path / "bat.kvt"), "source of bat\n");
    EXPECT_EQ(ReadFile(scratch.path / "bat.exe").size(), 100003u);
}

// A program that writes where its input comes from and its arguments, one a
// line, to `record`, moving the file into place whole.
void WriteRecorder(const fs::path& program, const fs::path& record) {
    // readlink on the script's descriptor 0 names what its standard input is; writing a .tmp file
    // and moving it into place means a waiter that sees the record never reads it half written.
    // The record path sits inside single quotes, so it must hold none.
    WriteFile(program,
              "#!/bin/sh\n"
              "{ readlink /proc/$$/fd/0; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
                  record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n",
              kRunnable);
}

// Whether this process has any child, running or ended.
bool HasChildren() {
    // waitpid fails with ECHILD only when there is no child at all; a running child gives 0 and an
    // ended one its pid, which this call also reaps.
    return !(waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

TEST(WinExec, StartsTheProgramWithItsArgumentsAwayFromOurInput) {
    Scratch scratch;
    fs::create_directories(scratch.path / "bin");
    WriteRecorder(scratch.path / "bin" / "rec.exe", scratch.path / "record");
    // The recorder's folder comes first, and kSystemPath lets the script find readlink, printf and
    // mv.
    WorkIn work(scratch.path, (scratch.path / "bin").string() + ":" + kSystemPath);

    // A result above 31 means the program started; the quoted words arrive as one argument and the
    // backslashed argument arrives unmapped, as only the program's name is mapped.
    EXPECT_GT(WinExec("rec.exe one \"two words\" c:\\kept\\as\\is", SW_SHOWNORMAL), 31u);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(scratch.path / "record"); }, kSeconds));
    // "/dev/null" on the first line shows the program's input is not this process's.
    EXPECT_EQ(ReadFile(scratch.path / "record"), "/dev/null\none\ntwo words\nc:\\kept\\as\\is\n");
    EXPECT_FALSE(HasChildren());
}

TEST(WinExec, ReadsAFolderOfThePlatform) {
    Scratch scratch;
    fs::create_directories(scratch.path / "wind");
    WriteRecorder(scratch.path / "wind" / "rec.exe", scratch.path / "record");
    WorkIn work(scratch.path, kSystemPath);

    // "c:wind\\rec.exe" maps to the relative "wind/rec.exe", found under the working folder.
    EXPECT_GT(WinExec("c:wind\\rec.exe x", SW_SHOWNORMAL), 31u);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(scratch.path / "record"); }, kSeconds));
    EXPECT_EQ(ReadFile(scratch.path / "record"), "/dev/null\nx\n");
}

TEST(WinExec, PassesOverWhatCannotStart) {
    Scratch scratch;
    WriteFile(scratch.path / "plain.exe", "");
    WriteFile(scratch.path / "broken.exe", "#!/nowhere/shell\n", kRunnable);
    WorkIn work(scratch.path, kSystemPath);
    struct Case {
        const char* line;
        uint32_t result;
    };
    // A name with no folder that is absent, or present but not runnable, is not found, and neither
    // are an empty line or a copy command; "./plain.exe" has a folder, so it is taken as given and
    // its start fails with 11 instead.
    const Case cases[] = {
        {"nowhere.exe", START_FILE_NOT_FOUND},
        {"c:\\nowhere\\nothing.exe a b", START_FILE_NOT_FOUND},
        {"plain.exe", START_FILE_NOT_FOUND},
        {"", START_FILE_NOT_FOUND},
        {"copy bat.*", START_FILE_NOT_FOUND},
        {"./plain.exe", 11},
    };
    for (const Case& c : cases) EXPECT_EQ(WinExec(c.line, SW_SHOWNORMAL), c.result) << c.line;
    // The script names a missing interpreter; the start is reported as failed and leaves no child.
    EXPECT_LE(WinExec("./broken.exe", SW_SHOWNORMAL), 31u);
    EXPECT_FALSE(HasChildren());
}

TEST(WinExec, ReturnsAtOnceAndLeavesNoChildBehind) {
    Scratch scratch;
    const fs::path pidFile = scratch.path / "pid";
    // The script writes its own pid through a .tmp file and then execs sleep, so the pid it wrote
    // is the sleeping process.
    WriteFile(scratch.path / "stay.exe",
              "#!/bin/sh\necho $$ > '" + pidFile.string() + ".tmp'\nmv '" + pidFile.string() + ".tmp' '" +
                  pidFile.string() + "'\nexec sleep 1000\n",
              kRunnable);
    WorkIn work(scratch.path, kSystemPath);

    EXPECT_GT(WinExec("stay.exe", SW_SHOWNORMAL), 31u);
    // Checked right after WinExec returns, while the program still sleeps: it runs, but not as our
    // child.
    EXPECT_FALSE(HasChildren());
    ASSERT_TRUE(WaitFor([&] { return fs::exists(pidFile); }, kSeconds));
    pid_t stay = std::stoi(ReadFile(pidFile));
    // Signal 0 only tests that the process exists.
    EXPECT_EQ(kill(stay, 0), 0) << "the program should still run";
    // Ends the sleeper so it does not outlive the test.
    kill(stay, SIGKILL);
}

// "copy" is the interpreter's and names no program: as on Windows it is not
// found, whatever follows it. Only "cmd /c copy SOURCE DEST" reaches an
// interpreter here; any other interpreter line finds none. Nothing is copied.
TEST(WinExec, FindsNothingForCopyLinesButTheInterpretersOwn) {
    Scratch scratch;
    MakeDemoFiles(scratch.path);
    WorkIn work(scratch.path, "");

    // Covers copy with and without "cmd /c", and cmd lines with an extra argument, another
    // command, "/k", no switch or nothing after it.
    for (const char* line : {"copy bat.* pelmar ", "COPY bat.* c:pelmar", "copy bat.*", "copy", "cmd /c copy bat.*",
                             "cmd /c copy bat.* pelmar extra", "cmd /c del bat.*", "cmd /k copy bat.* pelmar",
                             "cmd copy bat.* pelmar", "cmd"})
        EXPECT_EQ(WinExec(line, SW_SHOWNORMAL), START_FILE_NOT_FOUND) << line;
    EXPECT_FALSE(HasChildren());
    // No line, not even a rejected cmd line, created the destination.
    EXPECT_FALSE(fs::exists(scratch.path / "pelmar"));
}

TEST(WinExec, CarriesOutTheInterpretersArchiveCopyInTheBackground) {
    Scratch scratch;
    MakeDemoFiles(scratch.path);
    WorkIn work(scratch.path, "");

    // Upper case, the "c:" before the destination and a trailing space are all accepted.
    EXPECT_GT(WinExec("CMD /C COPY bat.* c:pelmar ", SW_SHOWNORMAL), 31u);
    // The copy goes on in the background, yet no child of this process is left.
    EXPECT_FALSE(HasChildren());
    const fs::path last = scratch.path / "pelmar" / "bat.exe";
    // bat.exe is waited for at its full 100003 bytes, since it can appear before its copy is
    // complete.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(last) && fs::file_size(last) == 100003u; }, kSeconds));
    // Another name may still appear after bat.exe is whole, so the count is waited for too.
    ASSERT_TRUE(WaitFor([&] { return Names(scratch.path / "pelmar").size() == 4u; }, kSeconds));
    EXPECT_EQ(Names(scratch.path / "pelmar"), (std::vector<std::string>{"BAT.LOG", "bat", "bat.exe", "bat.kvt"}));
}

// Runs one box with standard input reading `input` and standard error
// kept; gives the answer, what the box drew and the input it left.
struct BoxRun {
    // The box's return value; 0 when input ran out or the type names no box.
    int32_t answer;
    std::string drawn;
    // What remained unread in standard input after the box returned.
    std::string left;
};

BoxRun AskFromScript(uint32_t type, const std::string& input, const char* text = "TRANSLATE?",
                     const char* caption = "bat.kvt") {
    int in = PipeWith(input);
    // A second read end, so what the box left can be read after Replace has closed `in` and
    // restored descriptor 0.
    int keep = dup(in);
    // An anonymous file collects standard error, where the box draws.
    FILE* drawn = tmpfile();
    BoxRun run;
    {
        // Errors is replaced second, so it is restored first when the block ends, and both are
        // back before anything is read.
        Replace input(in, 0);
        // Replace closes what it is given, so the temporary file keeps its own descriptor by
        // passing a dup.
        Replace errors(dup(fileno(drawn)), 2);
        run.answer = MessageBoxA(nullptr, text, caption, type);
    }
    run.left = ReadAll(keep);
    close(keep);
    // The dup shares the file offset, which the box's writes left at the end; rewinding lets
    // ReadAll see them.
    rewind(drawn);
    run.drawn = ReadAll(fileno(drawn));
    fclose(drawn);
    return run;
}

TEST(MessageBox, TakesOneAnswerLineAfterAnotherFromAScript) {
    struct Case {
        uint32_t type;
        std::string input;
        int32_t answer;
        std::string left;
    };
    // One line is read per try: "OK then\nmore\n" answers by its first letter and leaves "more";
    // blank lines and lines whose letter names no button of the box, as "x" and "ok" for
    // Yes/No/Cancel, are passed over until "c"; input that ends before an answer gives 0.
    const Case cases[] = {
        {MB_OK, "o\n", IDOK, ""},
        {MB_OK, "OK then\nmore\n", IDOK, "more\n"},
        {MB_OK, "y\n", 0, ""},
        {MB_OKCANCEL, "c\n", IDCANCEL, ""},
        {MB_ABORTRETRYIGNORE, "a\n", IDABORT, ""},
        {MB_ABORTRETRYIGNORE, "r\n", IDRETRY, ""},
        {MB_ABORTRETRYIGNORE, "i\n", IDIGNORE, ""},
        {MB_YESNOCANCEL, "Yes\nn\n", IDYES, "n\n"},
        {MB_YESNOCANCEL, "  n\r\n", IDNO, ""},
        {MB_YESNOCANCEL, "\n\nx\nok\nc\ny\n", IDCANCEL, "y\n"},
        {MB_YESNOCANCEL, "y", IDYES, ""},
        {MB_YESNOCANCEL, "", 0, ""},
        {MB_YESNO, "c\nN\n", IDNO, ""},
        {MB_YESNO, "c\n", 0, ""},
        {MB_RETRYCANCEL, "o\nr\n", IDRETRY, ""},
        // No such box: nothing is drawn and nothing read.
        {6, "y\n", 0, "y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " reading \"" + c.input + "\"");
        BoxRun run = AskFromScript(c.type, c.input);
        EXPECT_EQ(run.answer, c.answer);
        EXPECT_EQ(run.left, c.left);
    }
    // A type that names no box also draws nothing on standard error.
    EXPECT_EQ(AskFromScript(6, "y\n").drawn, "");
}

TEST(MessageBox, DrawsCaptionTextAndButtons) {
    struct Case {
        uint32_t type;
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {MB_OK, {"[O]K"}},
        {MB_OKCANCEL, {"[O]K", "[C]ancel"}},
        {MB_ABORTRETRYIGNORE, {"[A]bort", "[R]etry", "[I]gnore"}},
        {MB_YESNOCANCEL, {"[Y]es", "[N]o", "[C]ancel"}},
        {MB_YESNO, {"[Y]es", "[N]o"}},
        {MB_RETRYCANCEL, {"[R]etry", "[C]ancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Wider than any row of buttons, so the caption sets the frame's width.
        const std::string caption = "a caption wider than any button row";
        std::string drawn = AskFromScript(c.type, "", "first line of the text\nsecond", caption.c_str()).drawn;
        // `at` carries on from match to match, so caption, text lines and buttons must appear in
        // that order.
        size_t at = 0;
        for (const std::string& part : std::vector<std::string>{"| " + caption + " |",
                                                                std::string("| first line of the text"), std::string("| second")}) {
            at = drawn.find(part, at);
            ASSERT_NE(at, std::string::npos) << part << " in\n" << drawn;
        }
        for (const std::string& button : c.buttons) {
            at = drawn.find(button, at);
            ASSERT_NE(at, std::string::npos) << button << " in\n" << drawn;
        }
        // Every row of the frame is as wide as the caption's.
        std::istringstream rows(drawn);
        std::string row;
        while (std::getline(rows, row) && row[0] != '>') EXPECT_EQ(row.size(), caption.size() + 4) << row;
    }
}

// Boxes at a terminal (a pty of the given size) on standard input and
// error. `typedBefore` is typed before the first box is drawn; `keys` at
// once, as soon as the first box has set the terminal up for single keys. A
// box that never answers is sent Ctrl-D after ten seconds, so that the test
// fails instead of hanging.
struct AtTerminal {
    std::vector<uint32_t> types;
    std::string keys;
    std::string typedBefore;
    std::string text = "TRANSLATE?";
    // The pty's size; the drawing test shrinks it to 40 by 12.
    unsigned short columns = 80, rows = 24;
};

struct TerminalRun {
    // One answer for each type, in the order asked.
    std::vector<int32_t> answers;
    bool restored;       // the terminal's line mode as it was before
    std::string screen;  // every byte the boxes sent to the terminal
};

TerminalRun AskAtTerminal(const AtTerminal& at) {
    int controller, terminal;
    // struct winsize holds rows before columns.
    struct winsize size = {at.rows, at.columns, 0, 0};
    EXPECT_EQ(openpty(&controller, &terminal, nullptr, nullptr, &size), 0);
    // A dup of the terminal end that outlives the two Replace objects, used to read the line mode
    // before and after the boxes.
    int watch = dup(terminal);
    struct termios before;
    tcgetattr(watch, &before);
    // Written before any box runs, so it waits in the terminal's input.
    if (!at.typedBefore.empty())
        EXPECT_EQ(write(controller, at.typedBefore.data(), at.typedBefore.size()),
                  static_cast<ssize_t>(at.typedBefore.size()));
    TerminalRun run;
    // Drains what the boxes write so a full pty buffer never blocks them.
    std::thread screen([&] {
        char chunk[4096];
        ssize_t got;
        while ((got = read(controller, chunk, sizeof chunk)) > 0) run.screen.append(chunk, got);
    });
    std::atomic<bool> answered{false};
    std::thread keyboard([&] {
        // A clear ICANON bit means a box has switched the terminal to single keys; only then are
        // the keys sent.
        bool keysMode = WaitFor([&] {
            struct termios now;
            return tcgetattr(watch, &now) == 0 && (now.c_lflag & ICANON) == 0;
        }, kSeconds);
        if (keysMode) EXPECT_EQ(write(controller, at.keys.data(), at.keys.size()), static_cast<ssize_t>(at.keys.size()));
        while (!WaitFor([&] { return answered.load(); }, kSeconds)) EXPECT_EQ(write(controller, "\x04", 1), 1);
    });
    {
        // Each Replace closes what it is given, so input takes a dup and errors takes the terminal
        // end itself.
        Replace input(dup(terminal), 0);
        Replace errors(terminal, 2);
        for (uint32_t type : at.types) run.answers.push_back(MessageBoxA(nullptr, at.text.c_str(), "bat.kvt", type));
        // Set only after every box has answered, which ends the keyboard thread's Ctrl-D loop.
        answered = true;
    }
    // Joined before the line mode is read again, so no key is written after it.
    keyboard.join();
    struct termios after;
    tcgetattr(watch, &after);
    // Only the local modes are compared, among them the ICANON bit the boxes change.
    run.restored = after.c_lflag == before.c_lflag;
    close(watch);  // the last of the terminal's ends: the screen's reader ends
    screen.join();
    close(controller);
    return run;
}

TEST(MessageBox, TakesKeysFromATerminal) {
    struct Case {
        const char* name;
        uint32_t type;
        std::string keys;
        int32_t answer;
    };
    // Keys that name no button are ignored; Esc answers Cancel only where the box has one; escape
    // sequences are passed over whole, or the 'A' in the first arrow's sequence would answer Abort
    // before the 'i'.
    const Case cases[] = {
        {"a key of no button, then n", MB_YESNOCANCEL, "xn", IDNO},
        {"capital R", MB_RETRYCANCEL, "R", IDRETRY},
        {"Esc with a Cancel button", MB_YESNOCANCEL, "\x1b", IDCANCEL},
        {"Esc with a Cancel button", MB_OKCANCEL, "\x1b", IDCANCEL},
        {"Esc without one, then y", MB_YESNO, "\x1by", IDYES},
        {"Esc without one, then o", MB_OK, "\x1bo", IDOK},
        {"arrow keys, then i", MB_ABORTRETRYIGNORE, "\x1b[A\x1bOBi", IDIGNORE},
        {"a key with a longer sequence, then n", MB_YESNOCANCEL, "\x1b[5~n", IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TerminalRun run = AskAtTerminal({{c.type}, c.keys});
        EXPECT_EQ(run.answers, std::vector<int32_t>{c.answer});
        EXPECT_TRUE(run.restored);
    }
}

// Keys typed before a box is drawn were typed blind: they are dropped. Keys
// typed after it answer it, and the rest wait for the boxes after it, one
// key a box.
TEST(MessageBox, KeepsKeysTypedAheadForTheNextBoxes) {
    struct Case {
        const char* name;
        std::string typedBefore;
        std::vector<uint32_t> types;
        std::string keys;
        std::vector<int32_t> answers;
    };
    // In the first case the "n" typed before the box is dropped, and "yoo" answers Yes, OK, then
    // OK for OK/Cancel; in the second "q" is ignored and "n" and "c" answer one box each; Ctrl-D
    // gives its box 0; a longer sequence is skipped whole before Esc cancels.
    const Case cases[] = {
        {"typed before the box, then yoo", "n", {MB_YESNOCANCEL, MB_OK, MB_OKCANCEL}, "yoo", {IDYES, IDOK, IDOK}},
        {"the first key that answers, then the next box's", "", {MB_YESNOCANCEL, MB_OKCANCEL}, "qnc",
         {IDNO, IDCANCEL}},
        {"Ctrl-D ends one box", "", {MB_OK, MB_OK}, "\x04o", {0, IDOK}},
        {"an arrow's sequence, then Esc, then y", "", {MB_YESNOCANCEL, MB_YESNO}, "\x1b[1;5A\x1by", {IDCANCEL, IDYES}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtTerminal at{c.types, c.keys, c.typedBefore};
        TerminalRun run = AskAtTerminal(at);
        EXPECT_EQ(run.answers, c.answers);
        EXPECT_TRUE(run.restored);
    }
}

// The columns that `row` takes on a UTF-8 terminal.
size_t DisplayColumns(const std::string& row) {
    // mbrtowc and wcwidth depend on the locale, so this thread uses C.UTF-8 until the count is
    // done and then gets its own locale back.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t before = uselocale(utf8);
    std::mbstate_t state{};
    size_t columns = 0;
    const char* p = row.data();
    const char* end = p + row.size();
    while (p < end) {
        wchar_t c;
        size_t n = std::mbrtowc(&c, p, end - p, &state);
        // 0 means a null character, and any result above the bytes left is one of mbrtowc's error
        // values for an invalid or incomplete sequence; both are reported as failures.
        if (n == 0 || n > static_cast<size_t>(end - p)) {
            ADD_FAILURE() << "no UTF-8 in " << row;
            break;
        }
        // wcwidth gives 2 for wide characters and a negative value for those it cannot print,
        // which count 0 here.
        columns += wcwidth(c) > 0 ? wcwidth(c) : 0;
        p += n;
    }
    uselocale(before);
    freelocale(utf8);
    return columns;
}

// The screen's lines, from the box's top rule to its answer line.
std::vector<std::string> ScreenLines(const std::string& screen) {
    std::vector<std::string> lines;
    // The first "+-" is taken as the box's top rule; text before it is skipped.
    size_t at = screen.find("+-");
    while (at != std::string::npos && at < screen.size()) {
        // Lines are split at "\r\n" as the terminal receives them; the last line runs to the end
        // of the screen.
        size_t end = screen.find("\r\n", at);
        lines.push_back(screen.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? end : end + 2;
    }
    return lines;
}

// What a program hands a box may hold anything: the terminal gets none of its
// control bytes, the frame stays whole in display columns, rows wrap at the
// terminal's width, and a text taller than the terminal says what it leaves.
TEST(MessageBox, DrawsAnyTextSafelyWithinTheTerminal) {
    std::string tall;
    // 1,000 lines, far taller than the 12-row terminal used below.
    for (int i = 1; i <= 1000; i++) tall += "line " + std::to_string(i) + "\n";
    std::string words;
    // 5,000 characters with no line break, so the box must wrap them.
    for (int i = 0; i < 1000; i++) words += "word ";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> shown;  // in this order
    };
    // Expected forms: control bytes appear in caret form, a byte that is not UTF-8 as a \x escape,
    // characters that break or reorder the line and C1 controls as <U+...>, and a tab as spaces;
    // the x's fill a row of 36, the 40 columns less the four of "| " and " |".
    const Case cases[] = {
        {"escape sequences", "\x1b[31mred\x1b[0m \x1b]0;title\x07\x1b[2J\rback\x9b" "1m\x7f",
         {"| ^[[31mred^[[0m ^[]0;title^G^[[2J", "| back\\x9B1m^?"}},
        {"UTF-8 text", "Gr\xc3\xbc\xc3\x9f" "e, \xe6\x97\xa5\xe6\x9c\xac, caf\xc3\xa9\n\xc2\x9b" "1m \xe9t\xe9",
         {"| Gr\xc3\xbc\xc3\x9f" "e, \xe6\x97\xa5\xe6\x9c\xac, caf\xc3\xa9 ", "| <U+009B>1m \\xE9t\\xE9 "}},
        {"text that moves or reorders the rest", "a\xe2\x80\xa8" "b\xe2\x80\xae" "cba\tz",
         {"| a<U+2028>b<U+202E>cba   z |"}},
        {"a 5,000-character line", std::string(5000, 'x'), {"| " + std::string(36, 'x') + " |"}},
        {"a long line of words", words, {"| word word word word word word word  |\r\n| word "}},
        {"1,000 lines", tall, {"| line 1 ", "| line 2 ", "more lines not shown", "[O]K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtTerminal at{{MB_OK}, "o"};
        at.text = c.text;
        at.columns = 40;
        at.rows = 12;
        TerminalRun run = AskAtTerminal(at);
        EXPECT_EQ(run.answers, std::vector<int32_t>{IDOK});
        for (char byte : run.screen)
            if ((byte >= 0 && byte < 0x20 && byte != '\r' && byte != '\n') || byte == 0x7f)
                ADD_FAILURE() << "control byte " << int(byte) << " sent to the terminal";
        std::vector<std::string> lines = ScreenLines(run.screen);
        // Ensures there are lines before lines.back() and lines[0] are used below.
        ASSERT_GE(lines.size(), 7u) << run.screen;
        // The box's lines plus the row the cursor ends on must fit the 12 rows.
        EXPECT_LE(lines.size() + 1, size_t{at.rows}) << "the box and the cursor fit the terminal";
        EXPECT_EQ(lines.back(), "> OK");
        const size_t width = DisplayColumns(lines[0]);
        EXPECT_LE(width, size_t{at.columns});
        // Every line but the answer line has the top rule's width in display columns, so wide
        // characters and markers cannot skew the frame.
        for (size_t i = 0; i + 1 < lines.size(); i++) EXPECT_EQ(DisplayColumns(lines[i]), width) << lines[i];
        size_t from = 0;
        for (const std::string& part : c.shown) {
            from = run.screen.find(part, from);
            EXPECT_NE(from, std::string::npos) << part << " in\n" << run.screen;
            // Stops at the first missing part so the next search never starts from npos.
            if (from == std::string::npos) break;
        }
    }
}

}  // namespace

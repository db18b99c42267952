// The built launchers on the host, each run in a scratch folder beside
// stand-in programs that record how they were started, with the boxes
// answered through standard input.
//
// The launcher does not wait for what it starts, so the order of the starts
// is read from the process ids: each program is forked in call order, and
// this test adopts every orphaned descendant (a child subreaper), so it
// learns the id of each process started, the archive copy included, and
// knows when all of them have ended. Ids are compared as distances from the
// launcher's own id, which keeps them in order across a wrap of the id space.
//
// The stand-in finds no program for "copy ...", as Windows does, and carries
// out "cmd /c copy ...": the archive copy is made by the runtime's fallback
// to the interpreter, so an archive that is missing shows that fallback
// broken.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "flows.h"

namespace {

namespace fs = std::filesystem;

const fs::perms kRunnable = fs::perms::owner_all;

using support::ReadFile;
using support::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One program start as the stand-in recorded it.
struct Start {
    pid_t pid;
    std::string line;  // the stand-in's label, then its arguments
};

// One box as the launcher drew it on standard error, with the answer taken.
struct DrawnBox {
    std::string caption;
    std::string text;
    std::string buttons;
    std::string answer;
    bool operator==(const DrawnBox& other) const {
        return caption == other.caption && text == other.text && buttons == other.buttons && answer == other.answer;
    }
};

std::ostream& operator<<(std::ostream& out, const DrawnBox& box) {
    return out << "{" << box.caption << " / " << box.text << " / " << box.buttons << " -> " << box.answer << "}";
}

// The content of a framed row "| ... |", without the padding.
std::string RowContent(const std::string& row) {
    std::string content = row.substr(2, row.size() - 4);
    return content.substr(0, content.find_last_not_of(' ') + 1);
}

// A box is a rule, the caption, a rule, the text's rows, a blank row, the
// buttons and a rule, then "> " and the answer.
std::vector<DrawnBox> ParseBoxes(const std::string& drawn) {
    std::vector<std::string> lines = Lines(drawn);
    std::vector<DrawnBox> boxes;
    for (size_t i = 0; i + 2 < lines.size(); i++) {
        if (lines[i].rfind("+-", 0) != 0 || lines[i + 2].rfind("+-", 0) != 0) continue;
        DrawnBox box;
        box.caption = RowContent(lines[i + 1]);
        size_t end = i + 3;
        while (end < lines.size() && lines[end].rfind("+-", 0) != 0) end++;
        for (size_t row = i + 3; row + 2 < end; row++)
            box.text += (row == i + 3 ? "" : "\n") + RowContent(lines[row]);
        if (end >= 2 && end < lines.size()) box.buttons = RowContent(lines[end - 1]);
        if (end + 1 < lines.size() && lines[end + 1].rfind("> ", 0) == 0) box.answer = lines[end + 1].substr(2);
        boxes.push_back(box);
        i = end;
    }
    return boxes;
}

struct Outcome {
    int exitCode = -1;
    std::vector<DrawnBox> boxes;
    std::vector<Start> starts;        // in start order
    std::vector<pid_t> others;        // started processes that recorded nothing, in start order
    std::vector<pid_t> startedOrder;  // every started process, in start order
};

// How long the launcher, and then what it started, may take to end.
constexpr int kSeconds = 20;

// One launcher: the test's name for it, its name in flows.txt, its program.
struct LauncherCase {
    const char* name;
    const char* flow;
    const char* program;
};

void PrintTo(const LauncherCase& launcher, std::ostream* out) {
    *out << launcher.name;
}

class Launcher : public ::testing::TestWithParam<LauncherCase> {
protected:
    support::Scratch scratchFolder{"launcher-e2e"};
    fs::path scratch = scratchFolder.path, work, bin, log, hold;

    void SetUp() override {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        work = scratch / "work";
        bin = scratch / "bin";
        log = scratch / "log";
        hold = scratch / "hold";
        for (const fs::path& folder : {work, bin, log, work / "bat.d"}) fs::create_directories(folder);
        ASSERT_EQ(mkfifo(hold.c_str(), 0600), 0);

        // Programs in the current folder, and on PATH the ones found only
        // there, beside decoys that the current folder must win over.
        StandIn(work / "notepad.exe", "notepad.exe", true);
        StandIn(work / "ForBegin.exe", "ForBegin.exe");
        StandIn(work / "bat.exe", "bat.exe");
        StandIn(bin / "tolvanik.exe", "tolvanik.exe");
        StandIn(bin / "sarpenol.com", "sarpenol.com");
        StandIn(bin / "ForBegin.exe", "ForBegin.exe from PATH");
        StandIn(bin / "bat.exe", "bat.exe from PATH");
        StandIn(bin / "notepad.exe", "notepad.exe from PATH");

        WriteFile(work / "ForBegin.kvt", "source of ForBegin\n");
        WriteFile(work / "bat.kvt", "source of bat\n");
        WriteFile(work / "bat", "no extension");
        WriteFile(work / "BAT.LOG", "any case");
        WriteFile(work / "batch.txt", "not the demo's");
        WriteFile(work / "import.clb", "library");
    }

    // A program that records its id, label and arguments. The editor then
    // stays open until the test lets it go, after the launcher has ended.
    void StandIn(const fs::path& path, const std::string& label, bool staysOpen = false) {
        std::string script = "#!/bin/sh\n{ echo $$; echo '" + label +
                             "'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + log.string() +
                             "/'$$\n";
        if (staysOpen) script += "read line < '" + hold.string() + "'\n";
        WriteFile(path, script, kRunnable);
    }

    Outcome Run(const char* program, const std::string& answers) {
        Outcome outcome;
        // Kept open while the programs run, so that an editor can open it
        // and wait for a line at any time.
        int holder = open(hold.c_str(), O_RDWR | O_CLOEXEC);
        int input[2];
        EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
        EXPECT_EQ(write(input[1], answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
        close(input[1]);
        const fs::path drawn = scratch / "drawn";

        pid_t launcher = fork();
        if (launcher == 0) {
            int errors = open(drawn.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (chdir(work.c_str()) != 0 || dup2(input[0], 0) < 0 || dup2(errors, 2) < 0) _exit(127);
            setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
            execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        int status = 0;
        bool ended = support::WaitFor([&] { return waitpid(launcher, &status, WNOHANG) == launcher; }, kSeconds);
        EXPECT_TRUE(ended) << "the launcher did not end: does it wait for the editor?";
        if (!ended) kill(launcher, SIGKILL);
        if (ended && WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);

        // Lets the editor go, then takes in every program started.
        for (int i = 0; i < 8; i++) EXPECT_EQ(write(holder, "go\n", 3), 3);
        std::vector<pid_t> reaped;
        bool settled = support::WaitFor([&] {
            pid_t pid;
            while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) reaped.push_back(pid);
            return pid < 0 && errno == ECHILD;
        }, kSeconds);
        EXPECT_TRUE(settled) << "started programs did not end";
        close(holder);

        int pidMax = std::stoi(ReadFile("/proc/sys/kernel/pid_max"));
        auto after = [&](pid_t pid) { return (pid - launcher + pidMax) % pidMax; };
        auto byStart = [&](pid_t a, pid_t b) { return after(a) < after(b); };

        std::map<pid_t, std::string> recorded;
        for (const auto& entry : fs::directory_iterator(log)) {
            std::vector<std::string> lines = Lines(ReadFile(entry.path()));
            std::string line;
            for (size_t i = 1; i < lines.size(); i++) line += (i == 1 ? "" : " ") + lines[i];
            recorded[std::stoi(lines.at(0))] = line;
        }
        std::sort(reaped.begin(), reaped.end(), byStart);
        outcome.startedOrder = reaped;
        for (pid_t pid : reaped) {
            if (recorded.count(pid)) outcome.starts.push_back({pid, recorded[pid]});
            else outcome.others.push_back(pid);
        }
        EXPECT_EQ(outcome.starts.size(), recorded.size()) << "a recording program was not among those started";
        outcome.boxes = ParseBoxes(ReadFile(drawn));
        return outcome;
    }
};

std::vector<std::string> StartLines(const Outcome& outcome) {
    std::vector<std::string> lines;
    for (const Start& start : outcome.starts) lines.push_back(start.line);
    return lines;
}

struct Row {
    const char* name;
    std::string answers;
    const char* answer;  // the answer's steps in flows.txt
    const char* said;    // the question box's answer as drawn
    const char* okSaid;  // the finished box's
};

// Answers as a person or script types them: letters that name no button of
// the question box are passed over; at the end of input the answer is 0.
const Row kRows[] = {
    {"Yes", "y\no\n", "yes", "Yes", "OK"},
    {"Yes, input ending at the finished box", "yes\n", "yes", "Yes", "no answer"},
    {"No", "n\n", "no", "No", nullptr},
    {"letters of no button, then No", "x\nok\n\n  No\n", "no", "No", nullptr},
    {"Cancel", "c\ny\n", "other", "Cancel", nullptr},
    {"end of input", "", "other", "no answer, taken as Cancel", nullptr},
};

// A command line that names its program by a full path on drive c:, which
// the host reads as a path from its root ("c:\wind\notepad.exe" as
// /wind/notepad.exe).
std::string HostPath(const std::string& line) {
    if (line.rfind("c:\\", 0) != 0) return "";
    std::string path = line.substr(2, line.find(' ') - 2);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

TEST_P(Launcher, StartsWhatEachAnswerAsksFor) {
    const LauncherCase& launcher = GetParam();
    const auto flow = flows::Read(LAUNCHER_FLOWS).at(launcher.flow);
    // The test makes nothing at a full path (bat-make's editor): that start
    // is passed over in silence, and neither the current folder's nor PATH's
    // program of that name takes its place.
    for (const flows::Step& step : flow.at("yes"))
        if (!HostPath(step.line).empty() && fs::exists(HostPath(step.line)))
            GTEST_SKIP() << HostPath(step.line) << " exists on this machine";
    const std::vector<std::string> archived = {"BAT.LOG", "bat", "bat.exe", "bat.kvt"};
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        for (const auto& entry : fs::directory_iterator(log)) fs::remove(entry.path());
        fs::remove_all(work / "pelmar");
        Outcome outcome = Run(launcher.program, row.answers);

        // The stand-ins record every start but the interpreter's own copy,
        // which is checked by what it leaves in pelmar.
        std::vector<std::string> starts;
        std::vector<DrawnBox> boxes;
        bool archives = false;
        for (const flows::Step& step : flow.at(row.answer)) {
            if (step.box) {
                const char* said = boxes.empty() ? row.said : row.okSaid;
                boxes.push_back({step.caption, step.text,
                                 step.buttons == "ok" ? "[O]K" : "[Y]es  [N]o  [C]ancel", said ? said : ""});
            } else if (step.line.rfind("copy ", 0) == 0) {
                archives = true;
            } else if (HostPath(step.line).empty()) {
                starts.push_back(step.line);
            }
        }

        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_EQ(StartLines(outcome), starts);
        EXPECT_EQ(outcome.boxes, boxes);
        if (!archives) {
            EXPECT_TRUE(outcome.others.empty()) << "something else was started";
            continue;
        }
        // The archive copy: one process, started last of all.
        ASSERT_EQ(outcome.others.size(), 1u) << "the archive copy should be started exactly once";
        EXPECT_EQ(outcome.startedOrder.back(), outcome.others[0]) << "the archive copy should be started last";
        // It has ended, so its files are all in place.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(work / "pelmar"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, archived);
        for (const std::string& name : archived)
            EXPECT_EQ(ReadFile(work / "pelmar" / name), ReadFile(work / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Launchers, Launcher,
    ::testing::Values(LauncherCase{"ForBeginMake", "forbegin-make", FORBEGIN_MAKE},
                      LauncherCase{"BatMake", "bat-make", BAT_MAKE}),
    [](const ::testing::TestParamInfo<LauncherCase>& info) { return std::string(info.param.name); });

}  // namespace

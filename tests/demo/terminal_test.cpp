// The demo's programs at a terminal, as a user meets them: ForBegin.exe waits
// in a message box, bat.exe on its coloured page. Whatever ends the wait (a
// key, Ctrl-C, Ctrl-\, kill, a hang-up), the terminal keeps the modes it had;
// a stop gives them back while stopped, and after the continue a key answers.
//
// Each program runs in a pseudo-terminal under a small job-control shell of
// the test's own: the shell leads the terminal's session and runs the
// program as a foreground job, so that the terminal's keys reach it as
// signals and Ctrl-Z stops it. Unlike a real shell, it leaves the terminal's
// modes alone when the job stops, so that what the test sees is the
// program's doing. The demo command itself is run at a box under Debian's
// own dash and bash, where the stop races with the shell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = KV_BUILD_DIR;
constexpr int kSeconds = 10;

// The programs, made from the sample sources in one scratch folder.
struct Programs {
    support::Scratch scratch{"terminal"};
    Programs() {
        const fs::path demo = kBuild / "demo";
        fs::copy_file(kBuild / "lib" / "lib.so", scratch.path / "lib.so");
        Make(demo / "tolvanik.exe", {(demo / "ForBegin.kvt").string(), "ForBegin.exe"});
        Make(demo / "sarpenol.com", {(demo / "bat.kvt").string(), "bat.exe", (demo / "import.clb").string()});
        support::WriteFile(scratch.path / "Tall.kvt", "for 0 999\nshow Tall\n");
        Make(demo / "tolvanik.exe", {"Tall.kvt", "Tall.exe"});
    }
    void Make(const fs::path& compiler, std::vector<std::string> args) {
        std::string line = "cd '" + scratch.path.string() + "' && '" + compiler.string() + "'";
        for (const std::string& arg : args) line += " '" + arg + "'";
        ASSERT_EQ(std::system((line + " >/dev/null").c_str()), 0) << line;
    }
};

const Programs& Made() {
    static Programs programs;
    return programs;
}

bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What a terminal shows: its controller read on a thread of its own until
// the terminal's other end is closed.
class ScreenReader {
public:
    void Start(int controller) {
        thread_ = std::thread([this, controller] {
            char chunk[4096];
            ssize_t got;
            while ((got = read(controller, chunk, sizeof chunk)) > 0) {
                std::lock_guard<std::mutex> hold(lock_);
                text_.append(chunk, got);
            }
        });
    }
    void Join() { thread_.join(); }
    std::string Text() {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }

private:
    std::thread thread_;
    std::mutex lock_;
    std::string text_;
};

// One program at a terminal of `columns` by `rows`, a job of the test's shell.
class Job {
public:
    Job(const std::string& program, const std::vector<std::string>& env, unsigned short columns = 80,
        unsigned short rows = 24) {
        struct winsize size = {rows, columns, 0, 0};
        EXPECT_EQ(openpty(&controller_, &terminal_, nullptr, nullptr, &size), 0);
        tcgetattr(terminal_, &found_);
        int toShell[2], fromShell[2];
        EXPECT_EQ(pipe(toShell), 0);
        EXPECT_EQ(pipe(fromShell), 0);
        // Everything the children use is made before the fork.
        std::string path = (Made().scratch.path / program).string();
        std::string folder = Made().scratch.path.string();
        char* argv[] = {path.data(), nullptr};
        std::vector<std::string> environment = env;
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const char* terminalName = ttyname(terminal_);
        shell_ = fork();
        if (shell_ == 0) {
            close(toShell[1]);
            close(fromShell[0]);
            Shell(terminalName, folder.c_str(), argv, envp.data(), toShell[0], fromShell[1]);
        }
        close(toShell[0]);
        close(fromShell[1]);
        commands_ = toShell[1];
        reports_ = fromShell[0];
        EXPECT_EQ(read(reports_, &job_, sizeof job_), static_cast<ssize_t>(sizeof job_));
        screen_.Start(controller_);
    }

    ~Job() {
        if (!ended_) kill(-job_, SIGKILL);
        close(commands_);
        waitpid(shell_, nullptr, 0);
        close(reports_);
        close(terminal_);  // the last of the terminal's ends: the screen's reader ends
        screen_.Join();
        close(controller_);
    }

    const termios& Found() const { return found_; }
    termios Now() const {
        termios now;
        tcgetattr(terminal_, &now);
        return now;
    }
    bool TakesKeys() const {
        return (Now().c_lflag & ICANON) == 0;
    }
    bool WaitsForKeys() const {
        return support::WaitFor([this] { return TakesKeys(); }, kSeconds);
    }
    void Type(const std::string& keys) {
        EXPECT_EQ(write(controller_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void Signal(int signal) { kill(job_, signal); }
    // The job's next change (stopped, ended), as waitpid gives it; -1 when
    // none came in time.
    int Status() {
        struct pollfd ready = {reports_, POLLIN, 0};
        int status = -1;
        if (poll(&ready, 1, kSeconds * 1000) == 1 &&
            read(reports_, &status, sizeof status) == static_cast<ssize_t>(sizeof status)) {
            ended_ = !WIFSTOPPED(status);
            return status;
        }
        return -1;
    }
    // Gives the stopped job the terminal again and continues it: fg.
    void Foreground() { EXPECT_EQ(write(commands_, "f", 1), 1); }
    // What a shell does when its job stops: the terminal gets its modes.
    void ShellModes() { tcsetattr(terminal_, TCSANOW, &found_); }
    // What the terminal showed, once the job has ended and its last output
    // has come through.
    std::string Screen() {
        // The reader may lag on a busy machine: wait until the terminal has
        // held nothing unread twice, a tenth of a second apart.
        for (int quiet = 0, turns = 0; quiet < 2 && turns < kSeconds * 10; turns++) {
            int unread = 0;
            ioctl(controller_, FIONREAD, &unread);
            quiet = unread == 0 ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return screen_.Text();
    }

private:
    // In the shell's process, which only calls what is safe after a fork:
    // leads a session with the terminal, runs the program as the foreground
    // job and reports its pid and each change of its state.
    [[noreturn]] static void Shell(const char* terminalName, const char* folder, char** argv, char** envp,
                                   int commands, int reports) {
        setsid();
        int tty = open(terminalName, O_RDWR);
        ioctl(tty, TIOCSCTTY, 0);
        signal(SIGTTOU, SIG_IGN);
        pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(tty, getpid());
            signal(SIGTTOU, SIG_DFL);
            for (int fd = 0; fd < 3; fd++) dup2(tty, fd);
            if (chdir(folder) != 0) _exit(126);
            execve(argv[0], argv, envp);
            _exit(127);
        }
        setpgid(job, job);
        tcsetpgrp(tty, job);
        write(reports, &job, sizeof job);
        for (;;) {
            int status;
            if (waitpid(job, &status, WUNTRACED) < 0) _exit(1);
            write(reports, &status, sizeof status);
            if (!WIFSTOPPED(status)) _exit(0);
            tcsetpgrp(tty, getpid());
            char command;
            if (read(commands, &command, 1) != 1) _exit(0);
            tcsetpgrp(tty, job);
            kill(-job, SIGCONT);
        }
    }

    int controller_ = -1, terminal_ = -1, commands_ = -1, reports_ = -1;
    pid_t shell_ = -1, job_ = -1;
    bool ended_ = false;
    termios found_;
    ScreenReader screen_;
};

const std::vector<std::string> kTerm = {"TERM=xterm"};

// Where each program waits for keys, and the key that ends that wait.
struct Waiting {
    const char* program;
    const char* answer;
};
const Waiting kWaits[] = {{"ForBegin.exe", "o"}, {"bat.exe", "q"}};

TEST(AtTheTerminal, EveryEndingSignalGivesTheModesBack) {
    struct Ending {
        const char* name;
        const char* keys;  // typed; else the signal is sent
        int signal;
    };
    const Ending endings[] = {
        {"Ctrl-C", "\x03", SIGINT}, {"Ctrl-\\", "\x1c", SIGQUIT}, {"kill", nullptr, SIGTERM},
        {"a hang-up", nullptr, SIGHUP}, {"a timer", nullptr, SIGALRM}, {"a closed pipe", nullptr, SIGPIPE},
    };
    for (const Waiting& wait : kWaits) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(wait.program) + ", " + ending.name);
            Job job(wait.program, kTerm);
            ASSERT_TRUE(job.WaitsForKeys());
            if (ending.keys != nullptr) job.Type(ending.keys);
            else job.Signal(ending.signal);
            int status = job.Status();
            ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "status " << status;
            EXPECT_EQ(WTERMSIG(status), ending.signal) << "ended as the signal would end it";
            EXPECT_TRUE(SameModes(job.Now(), job.Found()));
        }
    }
}

// A signal that the program was started to ignore (as under nohup) does not
// end it: the wait goes on, and a key answers.
TEST(AtTheTerminal, AnIgnoredSignalStaysIgnored) {
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &before);
    for (const Waiting& wait : kWaits) {
        SCOPED_TRACE(wait.program);
        Job job(wait.program, kTerm);
        ASSERT_TRUE(job.WaitsForKeys());
        job.Signal(SIGHUP);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(job.TakesKeys());
        job.Type(wait.answer);
        int status = job.Status();
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        EXPECT_TRUE(SameModes(job.Now(), job.Found()));
    }
    sigaction(SIGHUP, &before, nullptr);
}

// Ctrl-Z gives the terminal back while the program is stopped; after fg it
// takes single keys again. A stop that cannot be caught leaves the modes to
// the shell, and the continue takes keys again all the same.
TEST(AtTheTerminal, StopAndContinueThenAKeyAnswers) {
    for (const Waiting& wait : kWaits) {
        for (bool caught : {true, false}) {
            SCOPED_TRACE(std::string(wait.program) + (caught ? ", Ctrl-Z" : ", SIGSTOP"));
            Job job(wait.program, kTerm);
            ASSERT_TRUE(job.WaitsForKeys());
            if (caught) job.Type("\x1a");
            else job.Signal(SIGSTOP);
            int status = job.Status();
            ASSERT_TRUE(status != -1 && WIFSTOPPED(status)) << "status " << status;
            if (caught) EXPECT_TRUE(SameModes(job.Now(), job.Found())) << "while stopped";
            else job.ShellModes();
            job.Foreground();
            ASSERT_TRUE(job.WaitsForKeys()) << "single keys again after the continue";
            job.Type(wait.answer);
            status = job.Status();
            EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
            EXPECT_TRUE(SameModes(job.Now(), job.Found()));
        }
    }
}

// A terminal that TERM calls dumb or does not name, or NO_COLOR, gets bat's
// page as plain text.
TEST(AtTheTerminal, BatsPageIsPlainOnADumbTerminal) {
    struct Case {
        std::vector<std::string> env;
        bool plain;
    };
    const Case cases[] = {
        {{"TERM=dumb"}, true},      {{}, true},
        {{"TERM="}, true},          {{"TERM=xterm", "NO_COLOR=1"}, true},
        {{"TERM=xterm"}, false},    {{"TERM=xterm", "NO_COLOR="}, false},
    };
    for (const Case& c : cases) {
        std::string env;
        for (const std::string& e : c.env) env += e + " ";
        SCOPED_TRACE(env);
        Job job("bat.exe", c.env);
        ASSERT_TRUE(job.WaitsForKeys());
        job.Type("q");
        EXPECT_NE(job.Status(), -1);
        std::string screen = job.Screen();
        EXPECT_NE(screen.find("Numbers: 00BC614E 12345678"), std::string::npos) << screen;
        bool escapes = screen.find('\x1b') != std::string::npos;
        EXPECT_EQ(escapes, !c.plain) << screen;
    }
}

// A text taller than a narrow terminal: the row that says how many lines
// are left out wraps like the others, and the box stays within the terminal.
TEST(AtTheTerminal, ABoxFitsANarrowTerminal) {
    const unsigned short columns = 20, rows = 12;
    Job job("Tall.exe", kTerm, columns, rows);
    ASSERT_TRUE(job.WaitsForKeys());
    job.Type("o");
    EXPECT_NE(job.Status(), -1);
    std::string screen = job.Screen();
    EXPECT_NE(screen.find("more lines"), std::string::npos) << screen;
    std::istringstream lines(screen.substr(screen.find("+-")));
    std::string line;
    size_t count = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_LE(line.size(), size_t{columns}) << line;
        count++;
    }
    EXPECT_LE(count, size_t{rows});
}

// The demo at a box, started from Debian's own shells as job-control
// shells, which take the terminal back as soon as they see the demo stop:
// Ctrl-Z leaves the terminal at the prompt with the modes it had, and after
// fg the box takes single keys again and its answer ends the demo. The stop
// races with the shell, so it is tried several times.
class ShellAtTerminal {
public:
    ShellAtTerminal(const std::vector<const char*>& argv, const fs::path& folder) {
        struct winsize size = {24, 80, 0, 0};
        std::vector<char*> args;
        for (const char* a : argv) args.push_back(const_cast<char*>(a));
        args.push_back(nullptr);
        std::string cwd = folder.string();
        shell_ = forkpty(&controller_, nullptr, nullptr, &size);
        if (shell_ == 0) {
            setenv("PS1", "PROMPT$ ", 1);
            setenv("TERM", "xterm", 1);
            setenv("ENV", "", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            if (chdir(cwd.c_str()) != 0) _exit(126);
            execvp(args[0], args.data());
            _exit(127);
        }
        screen_.Start(controller_);
    }
    ~ShellAtTerminal() {
        kill(shell_, SIGKILL);
        waitpid(shell_, nullptr, 0);
        // The demo and what it started carry on in the shell's session: the
        // hang-up of the terminal's closing ends them.
        close(controller_);
        screen_.Join();
    }
    void Type(const std::string& keys) {
        EXPECT_EQ(write(controller_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Waits for `text` to appear after what was seen before the last Mark.
    bool Shows(const std::string& text) {
        return support::WaitFor([&] { return Seen().find(text) != std::string::npos; }, kSeconds);
    }
    void Mark() { mark_ = screen_.Text().size(); }
    tcflag_t LineModes() const {
        termios now;
        tcgetattr(controller_, &now);
        return now.c_lflag & (ICANON | ECHO);
    }
    bool TakesKeys() const {
        return support::WaitFor([this] { return (LineModes() & ICANON) == 0; }, kSeconds);
    }
    std::string Seen() { return screen_.Text().substr(mark_); }

private:
    int controller_ = -1;
    pid_t shell_ = -1;
    ScreenReader screen_;
    size_t mark_ = 0;
};

TEST(AtTheTerminal, CtrlZAtTheDemosBoxUnderDebiansShells) {
    const fs::path source = KV_SOURCE_DIR;
    support::Scratch scratch{"shells"};
    const std::string command = "DEMO_NO_BUILD=1 DEMO_BUILD='" + kBuild.string() + "' DEMO_WORKSPACE='" +
                                (scratch.path / "workspace").string() + "' '" + (source / "tools/demo.sh").string() +
                                "'\n";
    const std::vector<std::vector<const char*>> shells = {
        {"dash", "-i"}, {"bash", "--norc", "--noprofile", "--noediting", "-i"}};
    for (const auto& shell : shells) {
        for (int run = 0; run < 3; run++) {
            SCOPED_TRACE(std::string(shell[0]) + ", run " + std::to_string(run));
            ShellAtTerminal at(shell, scratch.path);
            ASSERT_TRUE(at.Shows("PROMPT$ "));
            const tcflag_t found = at.LineModes();
            at.Mark();
            at.Type(command);
            ASSERT_TRUE(at.Shows("[C]ancel") && at.TakesKeys()) << at.Seen();
            at.Mark();
            at.Type("\x1a");
            ASSERT_TRUE(at.Shows("PROMPT$ ")) << at.Seen();
            // The shell's prompt is out: the modes must be right now, and
            // stay right.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(at.LineModes(), found) << "while stopped";
            at.Mark();
            at.Type("fg\n");
            ASSERT_TRUE(at.TakesKeys()) << "the box takes single keys again after fg: " << at.Seen();
            at.Type("c");
            EXPECT_TRUE(at.Shows("PROMPT$ ")) << "the demo ends after its answer: " << at.Seen();
            EXPECT_NE(at.Seen().find("> Cancel"), std::string::npos) << at.Seen();
            EXPECT_EQ(at.LineModes(), found) << "after the demo";
        }
    }
}

// With standard error in a file, the box is drawn on the terminal where its
// keys come from as well, so that it is seen while it waits.
TEST(AtTheTerminal, TheBoxIsSeenWithStandardErrorInAFile) {
    ShellAtTerminal at({"dash", "-i"}, Made().scratch.path);
    ASSERT_TRUE(at.Shows("PROMPT$ "));
    at.Mark();
    at.Type("./ForBegin.exe 2>box.txt\n");
    ASSERT_TRUE(at.Shows("[O]K") && at.TakesKeys()) << at.Seen();
    at.Type("o");
    EXPECT_TRUE(at.Shows("> OK")) << at.Seen();
    EXPECT_NE(support::ReadFile(Made().scratch.path / "box.txt").find("[O]K"), std::string::npos);
}

}  // namespace

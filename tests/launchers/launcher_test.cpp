// Both launchers' main flows over the recording fake: for each answer to the
// question box, which command lines start and in which order, which boxes
// are shown, and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "launcher.h"
#include "platform.h"

namespace {

using fake::platform;

// What the starter answers: every program found, or none of them.
const uint32_t kStarted = 33;
const uint32_t kNotFound = START_FILE_NOT_FOUND;

struct Row {
    const char* name;
    std::vector<int32_t> answers;  // question box first, then the finished box
    bool yes;                      // compile or translate, then run the demo
    bool demo;                     // run the demo without compiling
};

// Yes, No, and every other answer, 0 (no box shown) included. The finished
// box's answer, whatever it is, never takes the place of the question's.
const Row kRows[] = {
    {"Yes", {IDYES, IDOK}, true, false},
    {"Yes, finished box not shown", {IDYES}, true, false},
    {"Yes, finished box answering No", {IDYES, IDNO}, true, false},
    {"No", {IDNO}, false, true},
    {"Cancel", {IDCANCEL}, false, false},
    {"no box shown", {}, false, false},
    {"OK", {IDOK}, false, false},
    {"Abort", {IDABORT}, false, false},
    {"Retry", {IDRETRY}, false, false},
    {"Ignore", {IDIGNORE}, false, false},
    {"8", {8}, false, false},
    {"-1", {-1}, false, false},
};

struct ExpectedBox {
    std::string text;
    std::string caption;
    uint32_t type;
};

struct Launcher {
    const char* name;
    void (*flow)();
    const char* editor;
    ExpectedBox question;
    const char* make;
    ExpectedBox finished;
    const char* demo;
    // The archive line, and what RunCommand hands to the interpreter when no
    // program of that name was found; none for forbegin-make.
    const char* archive;
    const char* archiveByInterpreter;
};

// Runs the flow until it ends the process; gives the exit code.
uint64_t RunUntilExit(void (*flow)()) {
    uint64_t code = fake::RunUntilExit(flow);
    if (code == fake::kReturned) ADD_FAILURE() << "the flow returned instead of ending the process";
    return code;
}

void CheckTable(const Launcher& launcher) {
    for (uint32_t startResult : {kStarted, kNotFound}) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(launcher.name) + ", " + row.name +
                         (startResult == kStarted ? ", programs found" : ", no program found"));
            fake::Reset();
            platform.startResult = startResult;
            platform.answers.assign(row.answers.begin(), row.answers.end());

            std::vector<std::string> events = {std::string("run ") + launcher.editor,
                                               "box " + launcher.question.caption};
            std::vector<ExpectedBox> boxes = {launcher.question};
            if (row.yes) {
                events.push_back(std::string("run ") + launcher.make);
                events.push_back("box " + launcher.finished.caption);
                boxes.push_back(launcher.finished);
            }
            if (row.yes || row.demo) events.push_back(std::string("run ") + launcher.demo);
            if (launcher.archive != nullptr) {
                events.push_back(std::string("run ") + launcher.archive);
                if (startResult == kNotFound) events.push_back(std::string("run ") + launcher.archiveByInterpreter);
            }
            events.push_back("exit 0");

            EXPECT_EQ(RunUntilExit(launcher.flow), 0u);
            EXPECT_EQ(platform.events, events);
            ASSERT_EQ(platform.boxes.size(), boxes.size());
            for (size_t i = 0; i < boxes.size(); i++) {
                EXPECT_EQ(platform.boxes[i].text, boxes[i].text);
                EXPECT_EQ(platform.boxes[i].caption, boxes[i].caption);
                EXPECT_EQ(platform.boxes[i].type, boxes[i].type);
                EXPECT_EQ(platform.boxes[i].owner, nullptr);
            }
            for (uint32_t show : platform.showStates) EXPECT_EQ(show, SW_SHOWNORMAL);
        }
    }
}

TEST(ForBeginMake, StartsWhatEachAnswerAsksForAndEndsWithZero) {
    CheckTable({"forbegin-make", ForBeginMake, "notepad.exe ForBegin.kvt",
                {"???", "ForBegin.kvt - COMPILE ?", MB_YESNOCANCEL}, "tolvanik.exe ForBegin.kvt ForBegin.exe",
                {"!!!", "ForBegin.kvt - COMPILE FINISHED !", MB_OK}, "ForBegin.exe", nullptr, nullptr});
}

TEST(BatMake, StartsWhatEachAnswerAsksForThenTheArchiveAndEndsWithZero) {
    CheckTable({"bat-make", BatMake, "c:\\wind\\notepad.exe bat.kvt", {"TRANSLATE?", "bat.kvt", MB_YESNOCANCEL},
                "sarpenol.com bat.kvt bat.exe import.clb", {"Compilation finished !!!", "bat.kvt", MB_OK},
                "bat.exe", "copy bat.* pelmar ", "cmd /c copy bat.* pelmar "});
}

}  // namespace

// Both launchers' main flows over the recording fake, held to flows.txt: for
// each answer to the question box, which command lines start and in which
// order, which boxes are shown, and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "flows.h"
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
};

// Yes, No, and every other answer, 0 (no box shown) included. The finished
// box's answer, whatever it is, never takes the place of the question's.
const Row kRows[] = {
    {"Yes", {IDYES, IDOK}},
    {"Yes, finished box not shown", {IDYES}},
    {"Yes, finished box answering No", {IDYES, IDNO}},
    {"No", {IDNO}},
    {"Cancel", {IDCANCEL}},
    {"no box shown", {}},
    {"OK", {IDOK}},
    {"Abort", {IDABORT}},
    {"Retry", {IDRETRY}},
    {"Ignore", {IDIGNORE}},
    {"8", {8}},
    {"-1", {-1}},
};

// Runs the flow until it ends the process; gives the exit code.
uint64_t RunUntilExit(void (*flow)()) {
    uint64_t code = fake::RunUntilExit(flow);
    if (code == fake::kReturned) ADD_FAILURE() << "the flow returned instead of ending the process";
    return code;
}

// Each answer's steps of the launcher's flow (flows.txt), with the programs
// found and with none: a line of the interpreter's own ("copy ...") that
// finds no program is handed on as "cmd /c <line>".
void CheckFlow(const std::string& launcher, void (*flow)()) {
    const flows::Flows all = flows::Read(LAUNCHER_FLOWS);
    ASSERT_EQ(all.count(launcher), 1u) << launcher << " is not in " << LAUNCHER_FLOWS;
    for (uint32_t startResult : {kStarted, kNotFound}) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(launcher + ", " + row.name +
                         (startResult == kStarted ? ", programs found" : ", no program found"));
            fake::Reset();
            platform.startResult = startResult;
            platform.answers.assign(row.answers.begin(), row.answers.end());

            std::vector<std::string> events;
            std::vector<flows::Step> boxes;
            const uint32_t question = row.answers.empty() ? 0 : static_cast<uint32_t>(row.answers[0]);
            for (const flows::Step& step : all.at(launcher).at(flows::Answer(question))) {
                if (step.box) {
                    events.push_back("box " + step.caption);
                    boxes.push_back(step);
                    continue;
                }
                events.push_back("run " + step.line);
                if (startResult == kNotFound && step.line.rfind("copy ", 0) == 0)
                    events.push_back("run cmd /c " + step.line);
            }
            events.push_back("exit 0");

            EXPECT_EQ(RunUntilExit(flow), 0u);
            EXPECT_EQ(platform.events, events);
            ASSERT_EQ(platform.boxes.size(), boxes.size());
            for (size_t i = 0; i < boxes.size(); i++) {
                EXPECT_EQ(platform.boxes[i].text, boxes[i].text);
                EXPECT_EQ(platform.boxes[i].caption, boxes[i].caption);
                EXPECT_EQ(platform.boxes[i].type, boxes[i].buttons == "ok" ? MB_OK : MB_YESNOCANCEL);
                EXPECT_EQ(platform.boxes[i].owner, nullptr);
            }
            for (uint32_t show : platform.showStates) EXPECT_EQ(show, SW_SHOWNORMAL);
        }
    }
}

TEST(ForBeginMake, StartsWhatEachAnswerAsksForAndEndsWithZero) {
    CheckFlow("forbegin-make", ForBeginMake);
}

TEST(BatMake, StartsWhatEachAnswerAsksForThenTheArchiveAndEndsWithZero) {
    CheckFlow("bat-make", BatMake);
}

}  // namespace

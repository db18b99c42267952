// The message routines and ExitProgram over the recording fake (RunCommand:
// command_test.cpp).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform.h"
#include "runtime.h"

namespace {

using fake::platform;

// Answers as the box gives them, and values that no box gives: the routines
// hand back whatever comes, without a test or a mapping.
const int32_t kAnswers[] = {0,  IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO,
                            -1, 8,    100,      INT_MAX, INT_MIN};

const char kText[] = "Compile ForBegin.kvt?";
const char kCaption[] = "ForBegin \xC4\xE9";

struct Answering {
    const char* name;
    uint32_t type;
    int32_t (*ask)(const char* text, const char* caption);
};

const Answering kAnswering[] = {
    {"MsgOkCancel", MB_OKCANCEL, MsgOkCancel},
    {"MsgAbortRetryIgnore", MB_ABORTRETRYIGNORE, MsgAbortRetryIgnore},
    {"MsgYesNoCancel", MB_YESNOCANCEL, MsgYesNoCancel},
    {"MsgYesNo", MB_YESNO, MsgYesNo},
    {"MsgRetryCancel", MB_RETRYCANCEL, MsgRetryCancel},
};

void ExpectOneBox(uint32_t type) {
    ASSERT_EQ(platform.boxes.size(), 1u);
    const fake::Box& box = platform.boxes[0];
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.text, kText);
    EXPECT_EQ(box.caption, kCaption);
    EXPECT_EQ(box.type, type);
    EXPECT_TRUE(platform.commands.empty());
}

TEST(MessageRoutines, AskTheirBoxAndGiveTheAnswerBackAsItComes) {
    for (const Answering& routine : kAnswering) {
        for (int32_t answer : kAnswers) {
            SCOPED_TRACE(std::string(routine.name) + " answered " + std::to_string(answer));
            fake::Reset();
            platform.answers = {answer};
            EXPECT_EQ(routine.ask(kText, kCaption), answer);
            ExpectOneBox(routine.type);
        }
    }
}

TEST(MessageRoutines, MsgOkShowsAnOkBoxAndWaitsForItsAnswer) {
    for (int32_t answer : kAnswers) {
        SCOPED_TRACE("answered " + std::to_string(answer));
        fake::Reset();
        platform.answers = {answer};
        MsgOk(kText, kCaption);
        ExpectOneBox(MB_OK);
        EXPECT_TRUE(platform.answers.empty());
    }
}

// A launcher holds the answer of its question box across MsgOk and RunCommand
// and tests it again afterwards: the OK of the later box must not replace it.
TEST(MessageRoutines, CallerKeepsItsAnswerAcrossMsgOkAndRunCommand) {
    fake::Reset();
    platform.answers = {IDYES, IDOK};
    int32_t answer = MsgYesNoCancel("Compile?", "Question");
    RunCommand("tolvanik.exe ForBegin.kvt");
    MsgOk("Compiled", "Done");
    RunCommand("ForBegin.exe");
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(platform.events,
              (std::vector<std::string>{"box Question", "run tolvanik.exe ForBegin.kvt", "box Done",
                                        "run ForBegin.exe"}));
    ASSERT_EQ(platform.boxes.size(), 2u);
    EXPECT_EQ(platform.boxes[0].type, MB_YESNOCANCEL);
    EXPECT_EQ(platform.boxes[1].type, MB_OK);
    EXPECT_TRUE(platform.answers.empty());
}

TEST(ExitProgram, EndsTheProcessWithCodeZeroWhateverCameBefore) {
    const int32_t lastAnswers[] = {IDYES, IDNO, IDCANCEL, 0};
    for (int32_t last : lastAnswers) {
        SCOPED_TRACE(last);
        fake::Reset();
        platform.answers = {last};
        EXPECT_EQ(fake::RunUntilExit([] {
                      MsgYesNoCancel("Compile?", "Question");
                      ExitProgram();
                  }),
                  0u);
        EXPECT_EQ(platform.events, (std::vector<std::string>{"box Question", "exit 0"}));
    }
}

}  // namespace

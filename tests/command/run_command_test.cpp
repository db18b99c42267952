// RunCommand: the line goes to the program starter unchanged; only a line that
// names a command of the interpreter, and that the starter could not find as a
// program, is handed on to the interpreter as "cmd /c <line>".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform.h"
#include "runtime.h"

namespace {

using fake::platform;
using Lines = std::vector<std::string>;

Lines Started(const std::string& line, uint32_t startResult) {
    fake::Reset();
    platform.startResult = startResult;
    RunCommand(line.c_str());
    return platform.commands;
}

struct Case {
    const char* line;
    bool toInterpreter;
};

// What the head of a line must be for the fallback, when the starter answers
// that no program of the name exists.
const Case kHeads[] = {
    {"copy bat.* pelmar ", true},
    {"COPY bat.* pelmar ", true},
    {"CoPy bat.*  pelmar", true},
    {"copy", true},
    {"del bat.bak", true},
    {"copyx bat.* pelmar ", false},
    {"copy.exe bat.* pelmar ", false},
    {"xcopy bat.* pelmar ", false},
    {"cop", false},
    {"cop y", false},
    {"notepad.exe ForBegin.kvt", false},
    {"c:\\wind\\notepad.exe bat.kvt", false},
    {"", false},
    // A line that holds any of the interpreter's operators would run more than
    // the one command: it never reaches the interpreter.
    {"copy a b & del c", false},
    {"copy a b&&del c", false},
    {"copy a b | more", false},
    {"copy a b > nul", false},
    {"copy a < b", false},
    {"copy a^ b c", false},
    {"copy %COMSPEC% b", false},
    {"copy a b\r\ndel c", false},
    {"copy a b\ndel c", false},
    {"copy \"a b.txt\" c", true},
};

TEST(RunCommand, FallsBackOnlyForInterpreterCommandsWithTheLineUnchanged) {
    for (const Case& c : kHeads) {
        SCOPED_TRACE(std::string("\"") + c.line + "\"");
        Lines expected{c.line};
        if (c.toInterpreter) expected.push_back(std::string("cmd /c ") + c.line);
        EXPECT_EQ(Started(c.line, START_FILE_NOT_FOUND), expected);
        EXPECT_EQ(platform.showStates, std::vector<uint32_t>(expected.size(), SW_SHOWNORMAL));
        EXPECT_TRUE(platform.boxes.empty());
    }
}

// Any other answer of the starter, success or another failure, ends the call:
// the fallback is for "no program of that name" alone.
TEST(RunCommand, OtherStartResultsGetNoFallback) {
    const uint32_t results[] = {0, 1, 3, 5, 11, 31, 32, 33, 0xFFFFFFFFu};
    for (uint32_t result : results) {
        SCOPED_TRACE(result);
        EXPECT_EQ(Started("copy bat.* pelmar ", result), Lines{"copy bat.* pelmar "});
    }
}

// The interpreter reads lines of up to 8,191 characters. Every line either
// reaches it whole or is passed over, and the ones that reach it are exactly
// those that fit with "cmd /c " before them: no line is ever cut short.
TEST(RunCommand, LongLinesReachTheInterpreterWholeOrNotAtAll) {
    size_t longestPassed = 0;
    size_t shortestPassedOver = 0;
    std::vector<size_t> lengths;
    for (size_t length = 5; length <= 1100; length++) lengths.push_back(length);
    for (size_t length = 8150; length <= 8200; length++) lengths.push_back(length);
    lengths.push_back(70000);
    for (size_t length : lengths) {
        std::string line = "copy " + std::string(length - 5, 'b');
        Lines got = Started(line, START_FILE_NOT_FOUND);
        ASSERT_GE(got.size(), 1u);
        EXPECT_EQ(got[0], line);
        if (got.size() == 2) {
            ASSERT_EQ(got[1], "cmd /c " + line) << "length " << length;
            EXPECT_EQ(shortestPassedOver, 0u) << "length " << length << " passed after a shorter one was not";
            longestPassed = length;
        } else {
            ASSERT_EQ(got.size(), 1u);
            if (shortestPassedOver == 0) shortestPassedOver = length;
        }
    }
    EXPECT_EQ(longestPassed, 8191u - 7u);
    EXPECT_EQ(shortestPassedOver, longestPassed + 1);
}

// The fallback answer is dropped like any other: a second "not found" ends
// the call, and the launcher's next step runs.
TEST(RunCommand, InterpreterNotFoundIsPassedOverInSilence) {
    fake::Reset();
    platform.startResult = START_FILE_NOT_FOUND;
    platform.answers = {IDOK};
    RunCommand("copy bat.* pelmar ");
    MsgOk("next", "step");
    EXPECT_EQ(platform.events,
              (Lines{"run copy bat.* pelmar ", "run cmd /c copy bat.* pelmar ", "box step"}));
}

}  // namespace

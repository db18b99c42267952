// RunCommand: the line goes to the program starter unchanged, shown normally;
// only a line that names a command of the interpreter, that the starter could
// not find as a program and that holds none of the interpreter's operators is
// handed on to the interpreter as "cmd /c <line>". Whatever the starter
// answers, RunCommand returns and the program's next step runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform.h"
#include "runtime.h"

namespace {

using fake::platform;
using Lines = std::vector<std::string>;

constexpr uint32_t kStarted = 33;
constexpr uint32_t kNotFound = START_FILE_NOT_FOUND;

Lines Started(const std::string& line, uint32_t startResult) {
    fake::Reset();
    platform.startResult = startResult;
    RunCommand(line.c_str());
    return platform.commands;
}

struct Case {
    std::string line;
    uint32_t startResult;  // what the starter answers, every time
    bool toInterpreter;    // the line is then handed on as "cmd /c <line>"
};

const Case kCases[] = {
    // Started: the line as it is, whatever it holds.
    {"notepad.exe ForBegin.kvt", kStarted, false},
    {"c:\\windows\\notepad.exe bat.kvt", kStarted, false},
    {"\"c:\\Program Files\\x y.exe\"  \"a b\"  c ", kStarted, false},
    {"copy bat.* pelmar", kStarted, false},
    {"\xE9\xFF.exe \x01\t", kStarted, false},
    {"", kStarted, false},
    // No program of that name: the head of the line decides the fallback.
    {"copy bat.* pelmar ", kNotFound, true},
    {"COPY bat.* pelmar ", kNotFound, true},
    {"CoPy bat.*  pelmar", kNotFound, true},
    {"copy", kNotFound, true},
    {"del bat.bak", kNotFound, true},
    {"copyx bat.* pelmar ", kNotFound, false},
    {"copy.exe bat.* pelmar ", kNotFound, false},
    {"xcopy bat.* pelmar ", kNotFound, false},
    {"cop", kNotFound, false},
    {"cop y", kNotFound, false},
    {"notepad.exe ForBegin.kvt", kNotFound, false},
    {"c:\\wind\\notepad.exe bat.kvt", kNotFound, false},
    {"nosuchprogram.exe ForBegin.kvt", kNotFound, false},
    {"", kNotFound, false},
    // A line that holds any of the interpreter's operators would run more than
    // the one command: it never reaches the interpreter.
    {"copy a b & del c", kNotFound, false},
    {"copy a b&&del c", kNotFound, false},
    {"copy a b | more", kNotFound, false},
    {"copy a b > nul", kNotFound, false},
    {"copy a < b", kNotFound, false},
    {"copy a^ b c", kNotFound, false},
    {"copy %COMSPEC% b", kNotFound, false},
    {"copy a b\r\ndel c", kNotFound, false},
    {"copy a b\ndel c", kNotFound, false},
    {"copy \"a b.txt\" c", kNotFound, true},
    // Any other answer, success or another failure, gets no fallback: it is
    // for "no program of that name" alone.
    {"nosuchprogram.exe ForBegin.kvt", 0, false},
    {"nosuchprogram.exe ForBegin.kvt", 3, false},
    {"nosuchprogram.exe ForBegin.kvt", 31, false},
    {"copy bat.* pelmar ", 0, false},
    {"copy bat.* pelmar ", 1, false},
    {"copy bat.* pelmar ", 3, false},
    {"copy bat.* pelmar ", 5, false},
    {"copy bat.* pelmar ", 11, false},
    {"copy bat.* pelmar ", 31, false},
    {"copy bat.* pelmar ", 32, false},
    {"copy bat.* pelmar ", 33, false},
    {"copy bat.* pelmar ", 0xFFFFFFFFu, false},
};

// The starter answers the same for the interpreter line: its "not found" is
// passed over in silence too, and the next step's box follows.
TEST(RunCommand, StartsTheLineAndFallsBackOnlyForInterpreterCommands) {
    for (const Case& c : kCases) {
        SCOPED_TRACE("\"" + c.line + "\", starter answers " + std::to_string(c.startResult));
        Lines expected{c.line};
        if (c.toInterpreter) expected.push_back("cmd /c " + c.line);
        fake::Reset();
        platform.startResult = c.startResult;
        platform.answers = {IDOK};
        RunCommand(c.line.c_str());
        MsgOk("next step", "Next");

        EXPECT_EQ(platform.commands, expected);
        EXPECT_EQ(platform.showStates, std::vector<uint32_t>(expected.size(), SW_SHOWNORMAL));
        Lines events;
        for (const std::string& line : expected) events.push_back("run " + line);
        events.push_back("box Next");
        EXPECT_EQ(platform.events, events);
        ASSERT_EQ(platform.boxes.size(), 1u);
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
        Lines got = Started(line, kNotFound);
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

}  // namespace

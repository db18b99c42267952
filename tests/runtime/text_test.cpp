// The four text forms and ShowOutput.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform.h"
#include "runtime.h"
#include "support.h"

namespace {

using fake::platform;

enum class Form { Text, Counted, Prefixed, Line };

// One call of one text routine on a fresh buffer. appended is exactly what Appended() must hold
// afterwards, starting from length 0.
struct TextCase {
    Form form;
    std::string input;  // exactly the bytes the routine may read: nothing follows them
    // Read only when form is Form::Counted. It is passed as a signed count, so the table also
    // covers negative and very large values.
    int32_t count;      // PutCounted only
    std::string appended;
};

// Bytes from..to inclusive, in order. For example, Range(32, 255) gives 224 bytes, which is why
// the matching PutCounted case passes a count of 224.
std::string Range(int from, int to) {
    std::string s;
    for (int c = from; c <= to; c++) s += static_cast<char>(c);
    return s;
}

// Each input ends a readable page, so a routine that reads past the end of
// its text (past the zero byte, the count, the length or the line's control
// byte) faults instead of passing.
const TextCase kTexts[] = {
    {Form::Text, Bytes("\0"), 0, ""},
    {Form::Text, Bytes("A\tB\r\n\0"), 0, "A\tB\r\n"},
    {Form::Text, Range(1, 255) + Bytes("\0"), 0, Range(1, 255)},
    {Form::Text, Bytes("ab\0cd\0"), 0, "ab"},

    {Form::Counted, "Hello", 3, "Hel"},
    {Form::Counted, "Hello", 5, "Hello"},
    {Form::Counted, "Hello", 0, ""},
    {Form::Counted, "Hello", -1, ""},
    {Form::Counted, "Hello", INT_MIN, ""},
    {Form::Counted, "", 0, ""},
    {Form::Counted, "", -1, ""},
    {Form::Counted, Bytes("Hi\0"), 5, "Hi"},
    {Form::Counted, Bytes("Hi\0"), INT_MAX, "Hi"},
    {Form::Counted, Bytes("He\x05llo"), 10, "He"},
    {Form::Counted, Bytes("\xE9\xFF A\x7F"), 5, "\xE9\xFF A\x7F"},
    {Form::Counted, Bytes("\x1F" "A"), 2, ""},
    {Form::Counted, Bytes("\t" "A"), 2, ""},
    {Form::Counted, Range(32, 255), 224, Range(32, 255)},

    {Form::Prefixed, Bytes("\x03" "ABCDE"), 0, "ABC"},
    {Form::Prefixed, Bytes("\x03" "ABC"), 0, "ABC"},
    {Form::Prefixed, Bytes("\0" "ABC"), 0, ""},
    {Form::Prefixed, Bytes("\0"), 0, ""},
    {Form::Prefixed, Bytes("\xFF" "ABC\0"), 0, "ABC"},
    {Form::Prefixed, "\x80" + std::string(130, 'q'), 0, std::string(128, 'q')},
    {Form::Prefixed, " " + std::string(40, 'q'), 0, std::string(32, 'q')},
    {Form::Prefixed, " " + std::string(32, 'q'), 0, std::string(32, 'q')},
    {Form::Prefixed, Bytes("\x05" "AB\nDE"), 0, "AB"},
    {Form::Prefixed, Bytes("\x05" "\x80\xFF\x7F A"), 0, "\x80\xFF\x7F A"},
    {Form::Prefixed, Bytes("\x02" "\x1F" "A"), 0, ""},

    {Form::Line, Bytes("A\tB\t\tD\0"), 0, "AB"},
    {Form::Line, Bytes("\tX\0"), 0, "X"},
    {Form::Line, Bytes("A\t B\0"), 0, "A B"},
    {Form::Line, Bytes("AB\t\0"), 0, "AB"},
    {Form::Line, Bytes("A\t\x01" "B\0"), 0, "A"},
    {Form::Line, Bytes("AB\r\nDE\0"), 0, "AB"},
    {Form::Line, Bytes("A\x80\xFF\x7F\0"), 0, "A\x80\xFF\x7F"},
    {Form::Line, Bytes("\t\tX\0"), 0, ""},
    {Form::Line, Bytes("\0"), 0, ""},
    {Form::Line, Bytes("A\t\x1F" "B\0"), 0, "A"},
    {Form::Line, Range(32, 255) + Bytes("\0"), 0, Range(32, 255)},
};

// Gives the routine's name for the trace message. The final return is reached only for a value
// outside the four enumerators.
const char* Name(Form form) {
    switch (form) {
        case Form::Text: return "PutText";
        case Form::Counted: return "PutCounted";
        case Form::Prefixed: return "PutLengthPrefixed";
        case Form::Line: return "PutLine";
    }
    return "";
}

// Each case starts from length 0, so Appended() holds only this call's bytes. For Form::Text,
// PutText is checked inside the switch. The length is then reset and PutText2 runs on the same
// input. The shared check after the switch therefore requires PutText2 to give exactly the bytes
// PutText gave.
TEST_F(Output, TextFormsAppendUpToTheirEnd) {
    for (const TextCase& c : kTexts) {
        SCOPED_TRACE(std::string(Name(c.form)) + " of \"" + c.input + "\" count " +
                     std::to_string(c.count));
        // Places the input so that its last byte ends a readable page. A read one byte further
        // faults instead of passing unnoticed.
        guards::PageEndBytes input(c.input);
        OutBuf.length = 0;
        switch (c.form) {
            case Form::Text:
                PutText(input.text());
                EXPECT_EQ(Appended(), c.appended);
                OutBuf.length = 0;
                PutText2(input.text());
                break;
            case Form::Counted: PutCounted(input.text(), c.count); break;
            case Form::Prefixed: PutLengthPrefixed(input.data()); break;
            case Form::Line: PutLine(input.text()); break;
        }
        EXPECT_EQ(Appended(), c.appended);
    }
}

// No reset between the calls, so each routine must append right behind the previous one. The
// pieces trace as "41", "-", "ab" (count 2), "z" (prefix 1), "lm" (tab dropped, newline ends the
// line) and "!".
TEST_F(Output, TextFormsAppendBehindEarlierOutput) {
    PutHexByte(0x41);
    PutText("-");
    PutCounted("abc", 2);
    PutLengthPrefixed(reinterpret_cast<const uint8_t*>("\x01" "z"));
    PutLine("l\tm\n");
    PutText2("!");
    EXPECT_EQ(Appended(), "41-abzlm!");
}

// The text of every box recorded so far, in the order the boxes were shown.
std::vector<std::string> ShownTexts() {
    std::vector<std::string> texts;
    for (const fake::Box& box : platform.boxes) texts.push_back(box.text);
    return texts;
}

// ShowOutput stores a zero byte at the current length and counts it in the length. That is why
// even an empty buffer leaves a single "\0" behind.
TEST_F(Output, ShowOutputShowsTheBufferInAnOkBoxAndCountsItsZeroByte) {
    platform.answers = {IDCANCEL};
    ShowOutput("Empty");
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].owner, nullptr);
    EXPECT_EQ(platform.boxes[0].text, "");
    EXPECT_EQ(platform.boxes[0].caption, "Empty");
    EXPECT_EQ(platform.boxes[0].type, MB_OK);
    EXPECT_EQ(Appended(), Bytes("\0"));

    // Setting the length back to 0 lets "Hi" overwrite the zero byte left by the first show.
    OutBuf.length = 0;
    PutText("Hi");
    ShowOutput("Result \xE9");
    ASSERT_EQ(platform.boxes.size(), 2u);
    EXPECT_EQ(platform.boxes[1].text, "Hi");
    EXPECT_EQ(platform.boxes[1].caption, "Result \xE9");
    EXPECT_EQ(platform.boxes[1].type, MB_OK);
    EXPECT_EQ(Appended(), Bytes("Hi\0"));
    EXPECT_TRUE(platform.commands.empty());
}

// The box text runs from the block's start to the first zero byte. After "one" is shown, its zero
// byte stays and the length moves past it, so "2 " lands behind it and the second box still shows
// "one". Only ClearOutput, which sets the length to 0, lets later output be shown. At the end,
// "newline" (7 bytes) plus the zero byte gives a length of 8.
TEST_F(Output, LaterShowsRepeatTheFirstTextUntilTheBufferIsCleared) {
    PutText("one");
    ShowOutput("First");
    PutDecimal(2);
    ShowOutput("Second");
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"one", "one"}));
    EXPECT_EQ(Appended(), Bytes("one\0" "2 \0"));

    ClearOutput(&OutBuf);
    ShowOutput("Cleared");
    EXPECT_EQ(Appended(), Bytes("\0"));
    ClearOutput(&OutBuf);
    PutLine("new\tline\r\n");
    ShowOutput("Fresh");
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"one", "one", "", "newline"}));
    EXPECT_EQ(OutBuf.length, 8u);
}

// PutChar(0x100) stores a zero byte between "ab" and "cd". The shown text stops there, while the
// buffer keeps all the bytes.
TEST_F(Output, AZeroByteAppendedByTheProgramEndsTheShownText) {
    PutText("ab");
    PutChar(0x100);
    PutText("cd");
    ShowOutput("Cut");
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"ab"});
    EXPECT_EQ(Appended(), Bytes("ab\0cd\0"));
}

}  // namespace

// The stand-in language's reader: what a source may say, what it refuses,
// and where it says the fault lies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language.h"

namespace {

using language::Kind;

struct Accepted {
    const char* source;
    Kind kind;
    const char* op;
    int64_t number, number2;
    const char* text;
};

TEST(LanguageParse, ReadsEachStatementsArguments) {
    const Accepted cases[] = {
        {"text Hello, world", Kind::Runtime, "text", 0, 0, "Hello, world"},
        {"text  two blanks", Kind::Runtime, "text", 0, 0, " two blanks"},
        {"text", Kind::Runtime, "text", 0, 0, ""},
        {"counted -1 Hi", Kind::Runtime, "counted", -1, 0, "Hi"},
        {"counted 4294967295 x", Kind::Runtime, "counted", 4294967295LL, 0, "x"},
        {"line A\\tB\\\\C\\n", Kind::Runtime, "line", 0, 0, "A\tB\\C\\n"},
        {"for 0 999", Kind::Runtime, "for", 0, 999, ""},
        {"show ForBegin", Kind::Runtime, "show", 0, 0, "ForBegin"},
        {"say 1E Hi!", Kind::Window, "say", 0x1E, 0, "Hi!"},
        {"say ff  lead", Kind::Window, "say", 0xFF, 0, " lead"},
        {"number 4294967295", Kind::Window, "number", 4294967295LL, 0, ""},
        {"wait", Kind::Window, "wait", 0, 0, ""},
    };
    for (const Accepted& c : cases) {
        std::vector<language::Statement> out;
        std::string error;
        ASSERT_TRUE(language::Parse(c.source, c.kind, false, out, error)) << c.source << ": " << error;
        ASSERT_EQ(out.size(), 1u) << c.source;
        EXPECT_EQ(out[0].op, c.op) << c.source;
        EXPECT_EQ(out[0].number, c.number) << c.source;
        EXPECT_EQ(out[0].number2, c.number2) << c.source;
        EXPECT_EQ(out[0].text, c.text) << c.source;
    }
}

// Comments, blank lines and CR LF line ends (as a Windows editor saves them)
// are skipped; statements keep the number of the line they stand on.
TEST(LanguageParse, SkipsCommentsAndReadsWindowsLineEnds) {
    std::vector<language::Statement> out;
    std::string error;
    ASSERT_TRUE(language::Parse("; note\r\n\r\n   ; indented note\r\ntext A\r\n  newline\r\nshow B\r\n", Kind::Runtime,
                           false, out, error))
        << error;
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].text, "A");
    EXPECT_EQ(out[0].line, 4);
    EXPECT_EQ(out[1].op, "newline");
    EXPECT_EQ(out[2].text, "B");
    EXPECT_EQ(out[2].line, 6);
}

// A UTF-8 byte-order mark, as some editors write it, is no statement.
TEST(LanguageParse, ReadsAUtf8ByteOrderMark) {
    std::vector<language::Statement> out;
    std::string error;
    ASSERT_TRUE(language::Parse("\xEF\xBB\xBFtext Gr\xC3\xBC\xC3\x9F" "e\r\nshow B\r\n", Kind::Runtime, false, out, error))
        << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].op, "text");
    EXPECT_EQ(out[0].text, "Gr\xC3\xBC\xC3\x9F" "e");
    ASSERT_TRUE(language::Parse("\xEF\xBB\xBF", Kind::Runtime, false, out, error)) << error;
    EXPECT_TRUE(out.empty());
}

struct Refused {
    std::string source;
    Kind kind;
    const char* error;  // the start of the message
};

TEST(LanguageParse, RefusesWhatItCannotMake) {
    const std::string long256(256, 'x');
    const std::string prefixed256 = "prefixed " + long256;
    const std::string prefixed255 = "prefixed " + long256.substr(1);
    const Refused cases[] = {
        {"txt Hello", Kind::Runtime, "1: unknown statement 'txt'"},
        {"say 07 Hi", Kind::Runtime, "1: unknown statement 'say'"},     // a window statement
        {"text Hi", Kind::Window, "1: unknown statement 'text'"},       // a runtime statement
        {"library lib", Kind::Window, "1: unknown statement 'library'"},  // only from the import file
        {"newline now", Kind::Runtime, "1: newline takes no more"},
        {"counted x Hi", Kind::Runtime, "1: counted: 'x' is not a 32-bit number"},
        {"counted 4294967296 Hi", Kind::Runtime, "1: counted: '4294967296' is not"},
        {"counted -2147483649 Hi", Kind::Runtime, "1: counted: '-2147483649' is not"},
        {"for 5 4", Kind::Runtime, "1: for:"},
        {"for 0 1000", Kind::Runtime, "1: for:"},
        {"for -1 3", Kind::Runtime, "1: for:"},
        {"for 1", Kind::Runtime, "1: for: TO is missing: for FROM TO"},
        {"for", Kind::Runtime, "1: for: FROM is missing: for FROM TO"},
        {"counted", Kind::Runtime, "1: counted: COUNT is missing: counted COUNT TEXT"},
        {"say", Kind::Window, "1: say: AA is missing: say AA TEXT"},
        {prefixed256.c_str(), Kind::Runtime, "1: prefixed: a text of at most 255"},
        {"say 7 Hi", Kind::Window, "1: say: an attribute is two hexadecimal digits"},
        {"say 0G Hi", Kind::Window, "1: say: an attribute"},
        {"number -1", Kind::Window, "1: number: an unsigned"},
        {"wait\n\nwait 2", Kind::Window, "3: wait takes no more"},
        // Other encodings than UTF-8 are refused whole, in one line.
        {std::string("\xFF\xFEt\0e\0x\0t\0", 10), Kind::Runtime, "1: the text is UTF-16: only ASCII or UTF-8"},
        {std::string("\xFE\xFF\0t\0e", 7), Kind::Runtime, "1: the text is UTF-16"},
        {std::string("text A\ntext B\0\n", 16), Kind::Runtime, "2: the text holds NUL bytes: only ASCII or UTF-8"},
        // The UTF-8 mark counts only at the very start.
        {"text A\n\xEF\xBB\xBFtext B", Kind::Runtime, "2: unknown statement"},
    };
    for (const Refused& c : cases) {
        std::vector<language::Statement> out;
        std::string error;
        EXPECT_FALSE(language::Parse(c.source, c.kind, false, out, error)) << c.source;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.source << " gave: " << error;
    }
    std::vector<language::Statement> out;
    std::string error;
    EXPECT_TRUE(language::Parse(prefixed255, Kind::Runtime, false, out, error)) << error;
    EXPECT_TRUE(language::Parse("library lib", Kind::Window, true, out, error)) << error;
}

// What the stand-ins quote from a source reaches the terminal by the rule
// that the message boxes draw by (common/terminal_text.h); text that is plain
// UTF-8 is left as it is.
TEST(LanguageShown, EscapesWhatCouldActOnTheTerminal) {
    struct Case {
        std::string text, shown;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"\x1b]0;title\x07\x1b[2J", "^[]0;title^G^[[2J"},
        {std::string("a\0b\r\n\x7f", 6), "a^@b^M^J^?"},
        {"\tab\tcdefghi\tj\t", "        ab      cdefghi j       "},  // TABs to the next column of 8
        {"Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5 \xf0\x9f\x98\x80", "Gr\xc3\xbc\xc3\x9f" "e \xe6\x97\xa5 \xf0\x9f\x98\x80"},
        {"\xc2\x9b" "2J \xc2\x85 \xc2\xa0", "<U+009B>2J <U+0085> \xc2\xa0"},  // C1 controls; no-break space is kept
        {"a\xe2\x80\xa8" "b\xe2\x80\xa9", "a<U+2028>b<U+2029>"},           // line and paragraph separators
        {"\xe2\x80\xae" "cba\xe2\x81\xa6" "d\xe2\x81\xa9\xe2\x80\x8f\xd8\x9c",
         "<U+202E>cba<U+2066>d<U+2069><U+200F><U+061C>"},                    // text that reorders what follows
        {"\xe2\x80\x8d \xe2\x80\x8b \xe2\x81\xa0", "\xe2\x80\x8d \xe2\x80\x8b \xe2\x81\xa0"},  // joiners stay
        {"\xef\xbf\xbe\xef\xbf\xbf\xef\xb7\x90\xf0\x9f\xbf\xbf\xf4\x8f\xbf\xbe",
         "<U+FFFE><U+FFFF><U+FDD0><U+1FFFF><U+10FFFE>"},                    // noncharacters
        {"\xef\xbf\xbd\xee\x80\x80\xcd\xb8", "\xef\xbf\xbd\xee\x80\x80\xcd\xb8"},  // U+FFFD, private use, unassigned
        {"\x9b" "2J", "\\x9B2J"},                                           // a lone 8-bit CSI
        {"\xe9t\xe9", "\\xE9t\\xE9"},                                       // Latin-1
        {"\xc0\xaf \xe0\x80\xaf", "\\xC0\\xAF \\xE0\\x80\\xAF"},           // longer forms than needed
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                                // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},                       // past U+10FFFF
        {"\xf9\x80\x80\x80\x80", "\\xF9\\x80\\x80\\x80\\x80"},              // no UTF-8 lead byte
        {"\xe6\x97", "\\xE6\\x97"},                                         // cut short at the end
        {"\xe6\x97x", "\\xE6\\x97x"},                                       // cut short before a letter
    };
    for (const Case& c : cases) EXPECT_EQ(language::Shown(c.text), c.shown) << c.shown;
}

}  // namespace

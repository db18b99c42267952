// The demo kit's stand-in language: what a source may say, and how a made
// program carries its checked source behind a prebuilt runner.
//
// A source is a list of statements, one a line; a line whose first non-blank
// character is ';' is a comment, blank lines are skipped. Texts are the rest
// of the line after one blank; in them "\t" stands for a TAB and "\\" for a
// backslash. A source is ASCII or UTF-8, with or without a byte-order mark;
// other encodings are refused.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace language {

// Programs of the runtime (made by the compiler) and window programs that
// use lib (made by the translator) know different statements.
enum class Kind { Runtime, Window };

struct Statement {
    std::string op;
    int64_t number = 0;   // the numeric argument, where the statement has one
    int64_t number2 = 0;  // the second one (the end of a FOR loop)
    std::string text;     // the text argument, escapes already read
    int line = 0;         // where it stands in the source
};

// Reads a whole source. `withLibrary` admits the "library" statement, which a
// made window program carries from its import file. False, with `error` set
// to "LINE: what is wrong", when a statement is not understood.
bool Parse(const std::string& source, Kind kind, bool withLibrary, std::vector<Statement>& out,
           std::string& error);

bool ReadFile(const std::string& path, std::string& data);

// The running program's own file.
std::string OwnPath();
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// The launchers start programs with the null device as their input, so that
// the programs do not take the answers meant for the launcher's boxes. A demo
// that was started so reads the user's keys from its terminal instead, where
// it has one. Nothing happens on Windows, or with any other input.
void TakeTerminal();

// `text` as it may reach a terminal, by the rule that the message boxes
// draw texts by (terminal_text.h): "^[", "\xE9", "<U+009B>".
std::string Shown(const std::string& text);

// Under the demo command, whose KVTOOLS_DEMO_REPORT names a file, the
// stand-ins add a line there for what they did: "made PROGRAM", "refused
// PROGRAM", "ran PROGRAM". Elsewhere nothing is written.
void Report(const std::string& line);

// A made program is its runner's bytes, then the program text, then a footer
// (the text's length in four bytes, little end first, then a fixed mark).
std::string Join(const std::string& runner, const std::string& text);
// The program text joined to this executable; false for a bare runner.
bool ReadOwnProgram(std::string& text);

}  // namespace language

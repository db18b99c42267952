// Reads a table of output cases (lib's tests/lib/cases.txt, the runtime's
// tests/runtime/cases.txt; each one's opening comment gives its lines), with
// the names of its limits resolved: every word a harness reads as a number is
// a number here. The reader knows cases, lines, words, texts and limits; what
// the lines mean is each harness's.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace casetable {

// One line of a case, split into words; a quoted text is one word, its
// escapes resolved, any "*N" applied and a text written right behind it
// joined on.
struct Line {
    int number;
    std::vector<std::string> words;
};

struct Case {
    std::string label;
    std::vector<Line> lines;
};

struct Table {
    std::map<std::string, uint32_t> limits;
    std::vector<Case> cases;
};

// Throws std::runtime_error naming the line that is wrong.
Table Read(const std::string& path);

// A C-style number (0x for hexadecimal).
uint32_t Number(const std::string& word);

}  // namespace casetable

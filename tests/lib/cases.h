// Reads lib's table of output cases (cases.txt, whose opening comment gives
// the form), with the names of its limits resolved: every word a harness
// reads as a number is a number here.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace libcases {

// One line of a case, split into words; a quoted text is one word, its
// escapes resolved and any "*N" applied.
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

}  // namespace libcases

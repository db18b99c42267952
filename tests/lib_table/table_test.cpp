// lib's table of output cases (lib_cases.txt) over the compiled sources and
// the recording fake. The same file runs on the shipped lib.dll in
// tests/emulated, so that one table proves both builds.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "lib.h"

namespace {

// The size OutInit must request. The test buffer is this block with kGuard bytes on each side.
constexpr uint32_t kBlockSize = 0x10000;
constexpr uint32_t kGuard = 4096;
// Fills the block, so any byte that differs from it counts as written. A byte written with this
// value is therefore not seen.
constexpr uint8_t kMarker = 0xAA;
// Fills the margins. Any change there shows a write outside the block.
constexpr uint8_t kGuardByte = 0xA5;
// An arbitrary non-null handle that every repaint must name.
void* const kWindow = reinterpret_cast<void*>(0x5150);

// One line of the table, split into words; a quoted text is one word, its
// escapes resolved and any "*N" applied.
struct Line {
    // The line's position in the file, counting skipped lines too, so traces point at the right
    // line.
    int number;
    std::vector<std::string> words;
};

struct Case {
    std::string label;
    std::vector<Line> lines;
};

// strtoul with base 0 reads decimal, 0x hex and leading-zero octal. An empty word or trailing
// characters throw. The result is cut to 32 bits by the cast.
uint32_t Number(const std::string& word) {
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 0);
    if (word.empty() || *end != 0) throw std::runtime_error("not a number: " + word);
    return static_cast<uint32_t>(v);
}

// i starts at the opening quote and ends just past the closing quote and any repeat count. \r, \n
// and \t map as in C, and \x takes exactly two hex digits. Any other escaped character stands for
// itself. A "*N" after the quote repeats the text N times: "ab"*3 gives "ababab", and *0 gives an
// empty text.
std::string Unquote(const std::string& line, size_t& i) {
    std::string text;
    for (i++; i < line.size() && line[i] != '"'; i++) {
        char c = line[i];
        if (c == '\\') {
            // at() throws if the backslash is the last character of the line.
            char e = line.at(++i);
            if (e == 'r') c = '\r';
            else if (e == 'n') c = '\n';
            else if (e == 't') c = '\t';
            else if (e == 'x') {
                c = static_cast<char>(std::stoul(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else c = e;
        }
        text += c;
    }
    // The loop ran off the line without meeting a closing quote.
    if (i >= line.size()) throw std::runtime_error("unterminated text");
    i++;
    if (i < line.size() && line[i] == '*') {
        size_t start = ++i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') i++;
        std::string once = text;
        text.clear();
        // A "*" with no digits passes an empty word, which Number rejects.
        for (uint32_t n = Number(line.substr(start, i - start)); n != 0; n--) text += once;
    }
    return text;
}

// Blank and '#' lines are skipped. "case " opens a new case labelled by the rest of the line.
// Other lines split at spaces, with a quoted text kept as one word even if it holds spaces. A line
// before the first case throws.
std::vector<Case> ReadTable(const char* path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    std::vector<Case> cases;
    std::string text;
    for (int number = 1; std::getline(in, text); number++) {
        if (text.empty() || text[0] == '#') continue;
        if (text.rfind("case ", 0) == 0) {
            cases.push_back({text.substr(5), {}});
            continue;
        }
        Line line{number, {}};
        for (size_t i = 0; i < text.size();) {
            if (text[i] == ' ') {
                i++;
            } else if (text[i] == '"') {
                line.words.push_back(Unquote(text, i));
            } else {
                size_t end = text.find(' ', i);
                if (end == std::string::npos) end = text.size();
                line.words.push_back(text.substr(i, end - i));
                i = end;
            }
        }
        if (cases.empty()) throw std::runtime_error("line " + std::to_string(number) + " is before any case");
        cases.back().lines.push_back(line);
    }
    return cases;
}

// Only Say takes a text. Any other name is looked up, and an unknown one throws from at().
uint32_t Call(const std::string& name, uint32_t value, const std::string& text) {
    static const std::map<std::string, uint32_t (*)(uint32_t)> outputs = {
        {"Och", Och}, {"Oht", Oht}, {"Ohb", Ohb}, {"Ohw", Ohw},       {"Ohd", Ohd}, {"Oin", Oin},
        {"New", New}, {"Freshl", Freshl}, {"Clr", Clr}, {"Clx", Clx},
    };
    if (name == "Say") return Say(value, text.c_str());
    return outputs.at(name)(value);
}

// "Och,Oht" gives two names, each called with the same value and text.
std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) names.push_back(name);
    return names;
}

// Runs one case on a block placed between guard bytes: the descriptor's data
// address points into a larger buffer, as lib writes through that field.
void RunCase(const Case& c) {
    // Clears the fake's records, so the allocation and repaint checks see only this case.
    fake::Reset();
    OutDesc desc{};
    // Any "window" line binds with a null window before any other line runs.
    bool noWindow = std::any_of(c.lines.begin(), c.lines.end(),
                                [](const Line& l) { return l.words.at(0) == "window"; });
    ASSERT_EQ(OutInit(noWindow ? nullptr : kWindow, &desc), 0u);
    ASSERT_EQ(fake::platform.allocSizes, std::vector<size_t>{kBlockSize});
    std::vector<uint8_t> buffer(kGuard + kBlockSize + kGuard, kGuardByte);
    std::memset(buffer.data() + kGuard, kMarker, kBlockSize);
    // Redirects the descriptor to the guarded block after OutInit, so all writes are checked
    // there.
    desc.data = buffer.data() + kGuard;

    std::map<uint32_t, uint8_t> expected;
    size_t repaints = 0;
    // After a "hold" line, each later call starts at the held length and must leave it unchanged.
    bool holding = false;
    uint32_t held = 0;
    for (const Line& line : c.lines) {
        SCOPED_TRACE("line " + std::to_string(line.number));
        const std::vector<std::string>& w = line.words;
        const std::string& what = w.at(0);
        if (what == "mode") {
            // "byte" maps to ByteMode and "cell" to 0. Any other word is read as a raw number.
            desc.mode = w.at(1) == "byte" ? ByteMode : w.at(1) == "cell" ? 0 : Number(w.at(1));
        } else if (what == "window") {
            ASSERT_EQ(w.at(1), "none");
        } else if (what == "length") {
            desc.length = Number(w.at(1));
        } else if (what == "hold") {
            holding = true;
            held = Number(w.at(1));
        } else if (what == "call") {
            // A call line holds names, a value and an optional text. Each named export must return
            // the value.
            uint32_t value = Number(w.at(2));
            std::string text = w.size() > 3 ? w[3] : "";
            for (const std::string& name : Names(w.at(1))) {
                if (holding) desc.length = held;
                EXPECT_EQ(Call(name, value, text), value) << name;
                if (holding) EXPECT_EQ(desc.length, held) << name;
            }
        } else if (what == "end") {
            // Checks the length at this point of the case. A "repaints" line only sets the count
            // checked at the end.
            EXPECT_EQ(desc.length, Number(w.at(1)));
        } else if (what == "repaints") {
            repaints = Number(w.at(1));
        } else if (what == "bytes") {
            uint32_t offset = Number(w.at(1));
            for (char ch : w.at(2)) expected[offset++] = static_cast<uint8_t>(ch);
        } else if (what == "cells") {
            uint32_t offset = Number(w.at(1));
            uint8_t attribute = static_cast<uint8_t>(Number(w.at(3)));
            // Cells interleave character and attribute. A later line at the same offset overwrites
            // the earlier one, so the map holds the final expected state.
            for (char ch : w.at(2)) {
                expected[offset++] = static_cast<uint8_t>(ch);
                expected[offset++] = attribute;
            }
        } else {
            FAIL() << "unknown line: " << what;
        }
    }

    // Collects every byte that differs from the marker, so an unexpected write fails the
    // comparison as surely as a missing one.
    std::map<uint32_t, uint8_t> written;
    for (uint32_t i = 0; i < kBlockSize; i++)
        if (desc.data[i] != kMarker) written[i] = desc.data[i];
    EXPECT_EQ(written, expected);
    for (uint32_t i = 0; i < kGuard; i++) {
        ASSERT_EQ(buffer[i], kGuardByte) << "below the block at " << i;
        ASSERT_EQ(buffer[kGuard + kBlockSize + i], kGuardByte) << "above the block at " << i;
    }
    ASSERT_EQ(fake::platform.repaints.size(), repaints);
    for (const fake::Repaint& r : fake::platform.repaints) {
        EXPECT_EQ(r.window, kWindow);
        EXPECT_EQ(r.rect, nullptr);
        EXPECT_EQ(r.erase, 1);
    }
    // The whole case must have made no allocation beyond OutInit's one.
    EXPECT_EQ(fake::platform.allocSizes.size(), 1u);
}

TEST(LibTable, EveryCase) {
    std::vector<Case> cases = ReadTable(LIB_CASES);
    // An empty table fails here, rather than passing with nothing checked.
    ASSERT_FALSE(cases.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RunCase(c);
    }
}

}  // namespace

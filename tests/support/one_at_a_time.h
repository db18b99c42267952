// The routines that append many characters, each against the same characters
// handed to its module's single-character routine one at a time: from every
// length around the points where a run of characters stops being stored or
// counted in full, both must leave the same outcome (the length and the
// bytes of the block). Shared by the tests of lib and of the runtime.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guards.h"

namespace support {

// One call of a routine that appends many characters, and what it must
// equal: its characters handed over one at a time.
struct Run {
    std::string label;
    std::function<void()> oneAtATime;
    std::function<void()> call;
};

using Single = std::function<void(unsigned char)>;

// Texts of 0 to 19 letters, so that the zero byte falls on every place of a
// run of eight; each text ends its readable memory.
inline std::vector<Run> TextRuns(const std::string& name, const std::function<void(const char*)>& append,
                                 const Single& single) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::vector<Run> runs;
    for (size_t n = 0; n <= 19; n++) {
        std::string chars = letters.substr(0, n);
        auto text = std::make_shared<guards::PageEndBytes>(chars + '\0');
        runs.push_back({name + " of " + std::to_string(n) + " characters",
                        [chars, single] {
                            for (unsigned char c : chars) single(c);
                        },
                        [text, append] { append(text->text()); }});
    }
    return runs;
}

// A number routine and the characters it makes of the bits it shows.
struct NumberForm {
    const char* name;
    uint32_t (*call)(uint32_t);
    const char* format;  // for printf
    uint32_t mask;       // the bits shown
};

// Each form with values of every width; the routine must also give its value
// back.
inline std::vector<Run> NumberRuns(const std::vector<NumberForm>& forms, const Single& single) {
    std::vector<Run> runs;
    for (const NumberForm& f : forms)
        for (uint32_t value : {0u, 9u, 0xAu, 0x9AF0u, 0xDEADBEEFu, 4294967295u, 1000000000u}) {
            char chars[16];
            std::snprintf(chars, sizeof chars, f.format, value & f.mask);
            std::string text = chars;
            runs.push_back({std::string(f.name) + " " + text,
                            [text, single] {
                                for (unsigned char c : text) single(c);
                            },
                            [f, value] { EXPECT_EQ(f.call(value), value); }});
        }
    return runs;
}

// For each run and each start: `from(start, append)` sets the length to
// `start` on a fresh block, runs `append` and gives the outcome, which must
// be the same for the run's call as for its characters one at a time.
template <typename From>
void ExpectSameAsOneAtATime(const std::vector<Run>& runs, const std::vector<uint32_t>& starts,
                            const std::string& where, From from) {
    for (const Run& run : runs)
        for (uint32_t start : starts) {
            SCOPED_TRACE(run.label + ", " + where + "from " + std::to_string(start));
            auto want = from(start, run.oneAtATime);
            ASSERT_TRUE(from(start, run.call) == want);
        }
}

}  // namespace support

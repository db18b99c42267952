// The exports that append many characters against the same characters handed
// to Och one at a time (tests/support/one_at_a_time.h), in both modes.
#include <functional>
#include <string>
#include <vector>

#include "bound_lib.h"
#include "one_at_a_time.h"

namespace libtest {
namespace {

class RunsTest : public BoundLib {
protected:
    // A run matches only if it leaves both the same length and the same bytes.
    struct Outcome {
        uint32_t length;
        Writes writes;
        bool operator==(const Outcome& o) const { return length == o.length && writes == o.writes; }
    };

    // Restarts the fixture, sets the mode and the start length, runs one way of appending, and
    // records the result. It is the runner that support::ExpectSameAsOneAtATime is given.
    Outcome From(uint32_t mode, uint32_t start, const std::function<void()>& append) {
        SetUp();
        desc.mode = mode;
        desc.length = start;
        append();
        return {desc.length, Written()};
    }

    void ExpectSameAsOneAtATime(const std::vector<support::Run>& runs);
};

// Lengths from `first` to `last`, both included.
std::vector<uint32_t> Span(uint32_t first, uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t n = first; n <= last; n++) v.push_back(n);
    return v;
}

struct ModeStarts {
    uint32_t mode;
    std::vector<uint32_t> starts;
};

// Byte mode starts at 0 and 1, then from 20 below to 1 above the store limit, then the last 11
// lengths up to the count limit. Cell mode covers the last 37 lengths up to the count limit, odd
// ones included.
const ModeStarts kStarts[] = {
    {kByte, [] {
         std::vector<uint32_t> v = Span(0, 1);
         for (uint32_t n : Span(LIB_STORE_LIMIT - 20, LIB_STORE_LIMIT + 1)) v.push_back(n);
         for (uint32_t n : Span(LIB_COUNT_LIMIT - 10, LIB_COUNT_LIMIT)) v.push_back(n);
         return v;
     }()},
    {kCell, [] {
         std::vector<uint32_t> v = Span(0, 1);
         for (uint32_t n : Span(LIB_COUNT_LIMIT - 36, LIB_COUNT_LIMIT)) v.push_back(n);
         return v;
     }()},
};

// Checks every run in both modes at every start, prefixing each failure with its mode.
void RunsTest::ExpectSameAsOneAtATime(const std::vector<support::Run>& runs) {
    for (const ModeStarts& m : kStarts)
        support::ExpectSameAsOneAtATime(runs, m.starts, "mode " + std::to_string(m.mode) + ", ",
                                        [&](uint32_t start, const std::function<void()>& append) {
                                            return From(m.mode, start, append);
                                        });
}

TEST_F(RunsTest, SayLeavesWhatOchLeavesForEachCharacter) {
    // 0xAB1E00 carries attribute 0x1E. The per-character side therefore uses Och(0x1E00 | c), and
    // the 0xAB in bits 16-23 has no effect.
    ExpectSameAsOneAtATime(support::TextRuns(
        "Say", [](const char* text) { EXPECT_EQ(Say(0xAB1E00, text), 0xAB1E00u); },
        [](unsigned char c) { Och(0x1E00 | c); }));
}

TEST_F(RunsTest, NumbersLeaveWhatOchLeavesForEachCharacter) {
    ExpectSameAsOneAtATime(support::NumberRuns(
        {
            {"Oht", Oht, "%01X", 0xF},
            {"Ohb", Ohb, "%02X", 0xFF},
            {"Ohw", Ohw, "%04X", 0xFFFF},
            {"Ohd", Ohd, "%08X ", 0xFFFFFFFF},
            {"Oin", Oin, "%u ", 0xFFFFFFFF},
        },
        [](unsigned char c) { Och(c); }));
}

// Freshl's blanks: Och(' ') until the length reaches the count limit.
TEST_F(RunsTest, FreshlLeavesWhatOchLeavesForEachBlank) {
    ExpectSameAsOneAtATime({{"Freshl",
                             [this] {
                                 // The call count stops the loop after LIB_COUNT_LIMIT calls, even
                                 // if the length never reaches the limit.
                                 for (uint32_t calls = 0; calls < LIB_COUNT_LIMIT && desc.length < LIB_COUNT_LIMIT; calls++)
                                     Och(' ');
                             },
                             [] { EXPECT_EQ(Freshl(0x1234), 0x1234u); }}});
}

}  // namespace
}  // namespace libtest

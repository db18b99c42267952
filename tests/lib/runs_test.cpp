// The exports that append many characters against the same characters handed
// to Och one at a time, from every length around the points where a run of
// characters stops being stored or counted in full: both must leave the same
// length and the same bytes in the block. Texts end their readable memory.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bound_lib.h"
#include "guarded_bytes.h"

namespace libtest {
namespace {

class RunsTest : public BoundLib {
protected:
    struct Outcome {
        uint32_t length;
        Writes writes;
        bool operator==(const Outcome& o) const { return length == o.length && writes == o.writes; }
    };

    Outcome From(uint32_t mode, uint32_t start, const std::function<void()>& append) {
        SetUp();
        desc.mode = mode;
        desc.length = start;
        append();
        return {desc.length, Written()};
    }

    // What Och leaves for the characters of `chars`, each with `high` in its
    // bits 8-31.
    Outcome OneByOne(uint32_t mode, uint32_t start, const std::string& chars, uint32_t high) {
        return From(mode, start, [&] {
            for (unsigned char c : chars) Och(high | c);
        });
    }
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

const ModeStarts kStarts[] = {
    {kByte, [] {
         std::vector<uint32_t> v = Span(0, 1);
         for (uint32_t n : Span(1980, 2001)) v.push_back(n);
         for (uint32_t n : Span(6134, 6144)) v.push_back(n);
         return v;
     }()},
    {kCell, [] {
         std::vector<uint32_t> v = Span(0, 1);
         for (uint32_t n : Span(6108, 6144)) v.push_back(n);
         return v;
     }()},
};

TEST_F(RunsTest, SayLeavesWhatOchLeavesForEachCharacter) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const ModeStarts& m : kStarts)
        for (uint32_t start : m.starts)
            for (size_t n = 0; n <= 19; n++) {
                // The zero byte falls on every place of a run of eight.
                std::string text = letters.substr(0, n);
                GuardedBytes guarded(text + '\0');
                const char* readable = reinterpret_cast<const char*>(guarded.data());
                SCOPED_TRACE("mode " + std::to_string(m.mode) + ", from " + std::to_string(start) +
                             ", " + std::to_string(n) + " characters");
                Outcome want = OneByOne(m.mode, start, text, 0x1E00);
                Outcome got = From(m.mode, start, [&] { EXPECT_EQ(Say(0xAB1E00, readable), 0xAB1E00u); });
                ASSERT_TRUE(got == want);
            }
}

TEST_F(RunsTest, NumbersLeaveWhatOchLeavesForEachCharacter) {
    struct Form {
        const char* name;
        uint32_t (*call)(uint32_t);
        const char* format;
        uint32_t mask;  // the bits shown
    };
    const Form forms[] = {
        {"Oht", Oht, "%01X", 0xF},         {"Ohb", Ohb, "%02X", 0xFF}, {"Ohw", Ohw, "%04X", 0xFFFF},
        {"Ohd", Ohd, "%08X ", 0xFFFFFFFF}, {"Oin", Oin, "%u ", 0xFFFFFFFF},
    };
    const uint32_t values[] = {0, 9, 0xA, 0x9AF0, 0xDEADBEEF, 4294967295u, 1000000000};
    for (const Form& f : forms)
        for (const ModeStarts& m : kStarts)
            for (uint32_t start : m.starts)
                for (uint32_t value : values) {
                    char chars[16];
                    std::snprintf(chars, sizeof chars, f.format, value & f.mask);
                    SCOPED_TRACE(std::string(f.name) + " " + chars + ", mode " + std::to_string(m.mode) +
                                 ", from " + std::to_string(start));
                    Outcome want = OneByOne(m.mode, start, chars, 0);
                    Outcome got = From(m.mode, start, [&] { EXPECT_EQ(f.call(value), value); });
                    ASSERT_TRUE(got == want);
                }
}

TEST_F(RunsTest, FreshlLeavesWhatOchLeavesForEachBlank) {
    for (const ModeStarts& m : kStarts)
        for (uint32_t start : m.starts) {
            SCOPED_TRACE("mode " + std::to_string(m.mode) + ", from " + std::to_string(start));
            Outcome want = From(m.mode, start, [&] {
                for (int calls = 0; calls < 6144 && desc.length < 6144; calls++) Och(' ');
            });
            Outcome got = From(m.mode, start, [] { EXPECT_EQ(Freshl(0x1234), 0x1234u); });
            ASSERT_TRUE(got == want);
        }
}

}  // namespace
}  // namespace libtest

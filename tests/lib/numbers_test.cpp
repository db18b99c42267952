// Numbers, texts and the entry points, over a bound descriptor.
#include "bound_lib.h"
#include "guards.h"

namespace libtest {
namespace {

using NumbersTest = BoundLib;

TEST_F(NumbersTest, NumberForms) {
    struct {
        const char* name;
        uint32_t (*call)(uint32_t);
        uint32_t value;
        const char* text;
    } cases[] = {
        {"Oht", Oht, 0x0, "0"},
        {"Oht", Oht, 0x9, "9"},
        {"Oht", Oht, 0xA, "A"},
        {"Oht", Oht, 0xFFFFFFFA, "A"},
        {"Oht", Oht, 0x1234567F, "F"},
        {"Oht", Oht, 0xFFFFFFF0, "0"},
        {"Ohb", Ohb, 0xF, "0F"},
        {"Ohb", Ohb, 0xA0, "A0"},
        {"Ohb", Ohb, 0x1E7F, "7F"},
        {"Ohw", Ohw, 0x0, "0000"},
        {"Ohw", Ohw, 0xABCDEF01, "EF01"},
        {"Ohw", Ohw, 0x0B0C, "0B0C"},
        {"Ohd", Ohd, 0xDEADBEEF, "DEADBEEF "},
        {"Ohd", Ohd, 0x0, "00000000 "},
        {"Ohd", Ohd, 0x01234567, "01234567 "},
        {"Ohd", Ohd, 0x89ABCDEF, "89ABCDEF "},
        {"Oin", Oin, 0, "0 "},
        {"Oin", Oin, 7, "7 "},
        {"Oin", Oin, 10, "10 "},
        {"Oin", Oin, 1000000, "1000000 "},
        {"Oin", Oin, 2147483647, "2147483647 "},
        {"Oin", Oin, 2147483648u, "2147483648 "},
        {"Oin", Oin, 4294967295u, "4294967295 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        // Each case restarts from SetUp, so the length check assumes the fixture leaves the length
        // at zero and the text starts at offset 0.
        SetUp();
        // In byte mode each character takes one byte, so the length grows by exactly strlen(text)
        // and Bytes(0, text) describes the whole write.
        desc.mode = kByte;
        // Every number form hands its argument back unchanged, whatever bits it leaves unprinted.
        EXPECT_EQ(c.call(c.value), c.value);
        EXPECT_EQ(desc.length, std::strlen(c.text));
        EXPECT_EQ(Written(), Bytes(0, c.text));
    }
}

// Numbers carry attribute 0 whatever bits 8-15 hold; a text carries the
// caller's bits 8-15 and none of bits 16-31.
TEST_F(NumbersTest, AttributesOfCells) {
    // Cell mode stores each character followed by its attribute byte. Oin 0x1E05 prints 7685, the
    // decimal of the whole value, with attribute 0. Say takes bits 8-15 as the attribute, so
    // 0xABCD1E00 gives 0x1E and the 0xABCD is dropped. Bytes 0x80 and up, CR, LF and tab are
    // stored like any other character.
    struct {
        const char* label;
        uint32_t (*call)(uint32_t);
        uint32_t value;
        Writes writes;
    } cases[] = {
        {"Ohb 1E7F", Ohb, 0x1E7F, Cells(0, "7F", 0)},
        {"Ohd FFFF1E00", Ohd, 0xFFFF1E00, Cells(0, "FFFF1E00 ", 0)},
        {"Oin 1E05", Oin, 0x1E05, Cells(0, "7685 ", 0)},
        {"Say 1E00 Hi!", [](uint32_t v) { return Say(v, "Hi!"); }, 0x1E00, Cells(0, "Hi!", 0x1E)},
        {"Say ABCD1E00 Hi!", [](uint32_t v) { return Say(v, "Hi!"); }, 0xABCD1E00, Cells(0, "Hi!", 0x1E)},
        {"Say 0700 high bytes", [](uint32_t v) { return Say(v, "\x80\xFF"); }, 0x0700, Cells(0, "\x80\xFF", 7)},
        {"Say CR LF", [](uint32_t v) { return Say(v, "\r\n\t"); }, 0x0100, Cells(0, "\r\n\t", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        desc.mode = kCell;
        EXPECT_EQ(c.call(c.value), c.value);
        // The length counts bytes, two per cell, so it must equal the size of the expected writes.
        EXPECT_EQ(desc.length, c.writes.size());
        EXPECT_EQ(Written(), c.writes);
    }
}

// Say copies every byte up to the first zero, unchanged. The empty text leaves the length at 0.
TEST_F(NumbersTest, SayHandsOnEveryByteButZero) {
    std::string all;
    // Holds every nonzero byte value once, 1 to 255, in order.
    for (int b = 1; b <= 255; b++) all += static_cast<char>(b);
    struct {
        const char* label;
        std::string text;  // handed over up to its first zero byte
        std::string stored;
    } cases[] = {
        {"empty", "", ""},
        {"CR LF", "a\r\nb", "a\r\nb"},
        {"stops at zero", std::string("ab\0cd", 5), "ab"},
        {"1 to 255", all, all},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        desc.mode = kByte;
        // The value keeps all of its high bits, and Say still returns it unchanged.
        EXPECT_EQ(Say(0xFFFFFF00, c.text.data()), 0xFFFFFF00u);
        EXPECT_EQ(desc.length, c.stored.size());
        EXPECT_EQ(Text(), c.stored);
    }
}

// A text whose zero byte is the last readable byte: reading behind it faults.
TEST_F(NumbersTest, SayReadsNothingBehindTheZeroByte) {
    // The explicit length of 3 keeps the terminating zero, which PageEndBytes places as the last
    // readable byte.
    guards::PageEndBytes text(std::string("ok", 3));
    desc.mode = kByte;
    Say(0, reinterpret_cast<const char*>(text.data()));
    EXPECT_EQ(Text(), "ok");
}

// Numbers test no limit of their own: each of their characters meets Och's.
TEST_F(NumbersTest, NumbersAreCutShortAtTheLimits) {
    desc.mode = kByte;
    // Ohd's nine characters each pass through Och. "DE" lands at 1998 and 1999. The other seven
    // are only counted past the store limit, so the length ends at 1998 + 9 = 2007.
    desc.length = 1998;
    Ohd(0xDEADBEEF);
    EXPECT_EQ(desc.length, 2007u);
    EXPECT_EQ(Written(), Bytes(1998, "DE"));

    SetUp();
    desc.mode = kCell;
    // "1" and "2" fill 6140-6143 and reach the count limit of 6144. "3" and then the blank are
    // each written at 6144 while the length stays there, so the blank is what remains.
    desc.length = 6140;
    Oin(123);
    EXPECT_EQ(desc.length, 6144u);
    EXPECT_EQ(Written(), Cells(6140, "12", 0) + Cells(6144, " ", 0));
}

TEST_F(NumbersTest, EveryOutputExportGivesItsValueBack) {
    const uint32_t values[] = {0, 0xFF, 0x100, 0x1E41, 0x12345678, 0x80000000, 0xFFFFFFFF};
    for (uint32_t mode : {kByte, kCell}) {
        desc.mode = mode;
        for (uint32_t v : values)
            for (const Export& e : kOutputExports) {
                // Each call starts from an empty block, so no export meets a limit.
                desc.length = 0;
                EXPECT_EQ(e.call(v), v) << e.name << " mode " << mode;
            }
    }
}

TEST_F(NumbersTest, EntryPointsAnswerAndChangeNothing) {
    desc.mode = kByte;
    Say(0, "ab");
    // The fake's records are cleared after the setup Say. The later Och still appends "c" after
    // "ab", so the binding and the length survive.
    fake::Reset();
    EXPECT_EQ(DllTest(), 12345678u);
    for (uint32_t reason : {0u, 1u, 2u, 3u})
        EXPECT_EQ(LibMain(reinterpret_cast<void*>(0x400000), reason, nullptr), 1) << reason;
    for (uint32_t v : {0u, 1u, 0xFFFFFFFFu}) EXPECT_EQ(Wep(v), 1u) << v;
    // The entry points neither allocate a block nor request a repaint.
    EXPECT_TRUE(fake::platform.allocSizes.empty());
    EXPECT_TRUE(fake::platform.repaints.empty());
    Och('c');
    EXPECT_EQ(Text(), "abc");
}

}  // namespace
}  // namespace libtest

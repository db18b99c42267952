// The buffer at its capacity, and a buffer whose block could not be obtained.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform.h"
#include "runtime.h"
#include "support.h"

namespace {

using fake::platform;

// The records point at a block with an unmapped page right behind it, as
// InitOutput would have set them up: a store past the capacity faults.
class FullBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        OutBlock.block = block_.data();
        OutBlock.size = OUTPUT_CAPACITY;
        OutBuf.data = block_.data();
        OutBuf.length = 0;
    }
    void TearDown() override { KeepBlocks(); }
    void FillTo(uint32_t length) {
        OutBuf.length = 0;
        for (uint32_t i = 0; i < length; i++) PutChar('x');
        ASSERT_EQ(OutBuf.length, length);
    }
    std::string Tail(size_t n) const {
        return std::string(reinterpret_cast<const char*>(block_.data()) + OUTPUT_CAPACITY - n, n);
    }

    GuardedBytes block_{OUTPUT_CAPACITY};
};

struct Overflow {
    const char* what;
    uint32_t filled;
    std::function<void()> append;
    std::string tail;  // the block's last bytes afterwards
};

TEST_F(FullBuffer, BytesThatDoNotFitAreDroppedAndTheLengthStaysAtCapacity) {
    const Overflow cases[] = {
        {"PutChar into the last byte", OUTPUT_CAPACITY - 1, [] { PutChar('y'); }, "xy"},
        {"PutChar past it", OUTPUT_CAPACITY, [] { PutChar('y'); }, "xx"},
        {"PutChar twice past it", OUTPUT_CAPACITY, [] { PutChar('y'); PutChar('z'); }, "xx"},
        {"PutSpace", OUTPUT_CAPACITY, [] { PutSpace(); }, "xx"},
        {"PutNewline", OUTPUT_CAPACITY - 1, [] { PutNewline(); }, "x\r"},
        {"PutHexDword", OUTPUT_CAPACITY - 2, [] { EXPECT_EQ(PutHexDword(0x12345678), 0x12345678u); },
         "x12"},
        {"PutDecimal", OUTPUT_CAPACITY - 1, [] { EXPECT_EQ(PutDecimal(90), 90u); }, "x9"},
        {"PutText", OUTPUT_CAPACITY - 3, [] { PutText("abcdef"); }, "xabc"},
        {"PutText2", OUTPUT_CAPACITY - 1, [] { PutText2("ab"); }, "xa"},
        {"PutCounted", OUTPUT_CAPACITY - 2, [] { PutCounted("abcdef", 6); }, "xab"},
        {"PutLengthPrefixed", OUTPUT_CAPACITY - 1,
         [] { PutLengthPrefixed(reinterpret_cast<const uint8_t*>("\x03" "abc")); }, "xa"},
        {"PutLine", OUTPUT_CAPACITY - 2, [] { PutLine("a\tbcd"); }, "xab"},
    };
    for (const Overflow& c : cases) {
        SCOPED_TRACE(c.what);
        FillTo(c.filled);
        c.append();
        EXPECT_EQ(OutBuf.length, OUTPUT_CAPACITY);
        EXPECT_EQ(Tail(c.tail.size()), c.tail);
    }
}

// The routines that append many bytes against the same bytes handed to
// PutChar one at a time, from lengths around the point where a run of bytes
// stops fitting: both must leave the same length and the same block. Each
// text ends its readable memory.
TEST_F(FullBuffer, ManyByteRoutinesLeaveWhatPutCharLeaves) {
    struct Append {
        std::string label;
        std::string bytes;  // what PutChar is handed instead
        std::function<void()> call;
    };
    std::vector<Append> appends;
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (size_t n = 0; n <= 19; n++) {
        // The zero byte falls on every place of a run of eight.
        auto text = std::make_shared<GuardedBytes>(letters.substr(0, n) + '\0');
        appends.push_back(
            {"PutText of " + std::to_string(n), letters.substr(0, n), [text] { PutText(text->text()); }});
    }
    struct Form {
        const char* name;
        uint32_t (*call)(uint32_t);
        const char* format;
        uint32_t mask;
    };
    const Form forms[] = {
        {"PutHexDigit", PutHexDigit, "%01X", 0xF},     {"PutHexByte", PutHexByte, "%02X", 0xFF},
        {"PutHexWord", PutHexWord, "%04X", 0xFFFF},    {"PutHexDword", PutHexDword, "%08X ", 0xFFFFFFFF},
        {"PutDecimal", PutDecimal, "%u ", 0xFFFFFFFF},
    };
    for (const Form& f : forms)
        for (uint32_t value : {0u, 9u, 0xAu, 0x9AF0u, 0xDEADBEEFu, 4294967295u, 1000000000u}) {
            char bytes[16];
            std::snprintf(bytes, sizeof bytes, f.format, value & f.mask);
            appends.push_back({std::string(f.name) + " " + bytes, bytes,
                               [f, value] { EXPECT_EQ(f.call(value), value); }});
        }

    std::vector<uint32_t> starts = {0, 1};
    for (uint32_t n = OUTPUT_CAPACITY - 24; n <= OUTPUT_CAPACITY; n++) starts.push_back(n);
    uint8_t* block = block_.data();
    auto from = [&](uint32_t start, const std::function<void()>& append) {
        std::memset(block, 0xAA, OUTPUT_CAPACITY);
        OutBuf.length = start;
        append();
        return std::make_pair(OutBuf.length, std::string(reinterpret_cast<char*>(block), OUTPUT_CAPACITY));
    };
    for (const Append& a : appends)
        for (uint32_t start : starts) {
            SCOPED_TRACE(a.label + " from " + std::to_string(start));
            auto want = from(start, [&] {
                for (unsigned char c : a.bytes) PutChar(c);
            });
            ASSERT_TRUE(from(start, a.call) == want);
        }
}

// The zero byte that ends the shown text always lies inside the block: when
// it does not fit behind the output, it takes the place of the last byte.
TEST_F(FullBuffer, ShowOutputOfAFullBufferEndsItsTextInsideTheBlock) {
    const uint32_t filled[] = {OUTPUT_CAPACITY - 1, OUTPUT_CAPACITY};
    for (uint32_t length : filled) {
        SCOPED_TRACE(length);
        ResetPlatform();
        FillTo(length);
        ShowOutput("Full");
        ShowOutput("Again");
        EXPECT_EQ(OutBuf.length, OUTPUT_CAPACITY);
        EXPECT_EQ(Tail(2), Bytes("x\0"));
        ASSERT_EQ(platform.boxes.size(), 2u);
        EXPECT_EQ(platform.boxes[0].text, std::string(OUTPUT_CAPACITY - 1, 'x'));
        EXPECT_EQ(platform.boxes[0].caption, "Full");
        EXPECT_EQ(platform.boxes[0].type, MB_OK);
        EXPECT_EQ(platform.boxes[1].text, platform.boxes[0].text);
    }
}

TEST_F(FullBuffer, ClearOutputOfAFullBufferStaysInsideTheBlock) {
    FillTo(OUTPUT_CAPACITY);
    ClearOutput(&OutBuf);
    EXPECT_EQ(OutBuf.length, 0u);
    EXPECT_EQ(Tail(OUTPUT_CAPACITY), std::string(OUTPUT_CAPACITY, ' '));
}

// Every routine of the buffer run with no block recorded: none may store
// anything, each value comes back, and the shown text is empty.
void ExpectNothingWrittenWithoutABlock() {
    EXPECT_EQ(PutChar('A'), uint32_t{'A'});
    PutSpace();
    EXPECT_EQ(PutHexDigit(0xF1), 0xF1u);
    EXPECT_EQ(PutHexByte(0xF2), 0xF2u);
    EXPECT_EQ(PutHexWord(0xF3), 0xF3u);
    EXPECT_EQ(PutHexDword(0xF4), 0xF4u);
    EXPECT_EQ(PutDecimal(0xF5), 0xF5u);
    PutNewline();
    PutText("text");
    PutText2("text2");
    PutCounted("counted", 7);
    PutLengthPrefixed(reinterpret_cast<const uint8_t*>("\x03" "abc"));
    PutLine("line\tx");
    EXPECT_EQ(OutBuf.length, 0u);
    ClearOutput(&OutBuf);
    EXPECT_EQ(OutBuf.length, 0u);
    ShowOutput("Nothing");
    EXPECT_EQ(OutBuf.length, 0u);
    EXPECT_EQ(OutBuf.data, nullptr);
    ASSERT_EQ(platform.boxes.size(), 1u);
    EXPECT_EQ(platform.boxes[0].text, "");
    EXPECT_EQ(platform.boxes[0].caption, "Nothing");
    EXPECT_EQ(platform.boxes[0].type, MB_OK);
}

// Starts from a buffer that InitOutput did set up.
class FailedAllocation : public Output {};

TEST_F(FailedAllocation, LeavesNoBlockAndNothingIsWritten) {
    PutText("earlier");
    platform.failAlloc = true;
    InitOutput();
    EXPECT_EQ(OutBlock.block, nullptr);
    EXPECT_EQ(OutBuf.data, nullptr);
    EXPECT_EQ(OutBuf.length, 0u);
    EXPECT_EQ(platform.allocSizes, (std::vector<size_t>{65536, 65536}));
    // The earlier block must not show through.
    ExpectNothingWrittenWithoutABlock();
    EXPECT_EQ(std::string(static_cast<const char*>(platform.blocks[0]), 7), "earlier");
}

}  // namespace

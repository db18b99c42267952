// The buffer at its capacity, where the table of output cases (cases.txt)
// cannot reach: the routines of many bytes against PutChar one byte at a
// time, output appended while a box is up; and a buffer whose block could
// not be obtained.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform.h"
#include "runtime.h"
#include "one_at_a_time.h"
#include "support.h"

namespace {

using fake::platform;

// The records point at a block with an unmapped page right behind it, as
// InitOutput would have set them up: a store past the capacity faults.
class FullBuffer : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        OutBlock.block = block_.data();
        OutBlock.size = OUTPUT_CAPACITY;
        OutBuf.data = block_.data();
        OutBuf.length = 0;
    }
    void FillTo(uint32_t length) {
        OutBuf.length = 0;
        for (uint32_t i = 0; i < length; i++) PutChar('x');
        ASSERT_EQ(OutBuf.length, length);
    }

    guards::PageEndBytes block_{OUTPUT_CAPACITY};
};

// The routines that append many bytes against the same bytes handed to
// PutChar one at a time (tests/support/one_at_a_time.h), from lengths around
// the point where a run of bytes stops fitting.
TEST_F(FullBuffer, ManyByteRoutinesLeaveWhatPutCharLeaves) {
    const support::Single putChar = [](unsigned char c) { PutChar(c); };
    std::vector<support::Run> runs = support::TextRuns("PutText", [](const char* text) { PutText(text); }, putChar);
    for (const support::Run& run : support::NumberRuns(
             {
                 {"PutHexDigit", PutHexDigit, "%01X", 0xF},
                 {"PutHexByte", PutHexByte, "%02X", 0xFF},
                 {"PutHexWord", PutHexWord, "%04X", 0xFFFF},
                 {"PutHexDword", PutHexDword, "%08X ", 0xFFFFFFFF},
                 {"PutDecimal", PutDecimal, "%u ", 0xFFFFFFFF},
             },
             putChar))
        runs.push_back(run);

    std::vector<uint32_t> starts = {0, 1};
    for (uint32_t n = OUTPUT_CAPACITY - 24; n <= OUTPUT_CAPACITY; n++) starts.push_back(n);
    uint8_t* block = block_.data();
    support::ExpectSameAsOneAtATime(runs, starts, "", [&](uint32_t start, const std::function<void()>& append) {
        std::memset(block, 0xAA, OUTPUT_CAPACITY);
        OutBuf.length = start;
        append();
        return std::make_pair(OutBuf.length, std::string(reinterpret_cast<char*>(block), OUTPUT_CAPACITY));
    });
}

// While the box is up, a window procedure of the program may append: a byte
// that it stores where the box's text ends is kept, not overwritten by the
// byte that stood there before.
TEST_F(FullBuffer, OutputAppendedWhileTheBoxIsUpIsKept) {
    FillTo(OUTPUT_SHOWN_LIMIT - 1);
    platform.whileBoxShown = [] { PutText("yz"); };
    ShowOutput("Busy");
    EXPECT_EQ(platform.boxes.at(0).text, std::string(OUTPUT_SHOWN_LIMIT - 1, 'x'));
    EXPECT_EQ(OutBuf.length, OUTPUT_SHOWN_LIMIT + 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block_.data()) + OUTPUT_SHOWN_LIMIT - 2, 4),
              Bytes("x\0yz"));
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
    EXPECT_EQ(platform.allocSizes, (std::vector<size_t>{OUTPUT_CAPACITY, OUTPUT_CAPACITY}));
    // The earlier block must not show through.
    ExpectNothingWrittenWithoutABlock();
    EXPECT_EQ(std::string(static_cast<const char*>(platform.blocks[0]), 7), "earlier");
}

}  // namespace

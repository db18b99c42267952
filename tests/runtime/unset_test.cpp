// The output routines before any InitOutput: this program never calls it, so
// the records are as every program finds them at start.
#include <gtest/gtest.h>

#include "fake_platform.h"
#include "platform.h"
#include "runtime.h"

namespace {

using fake::platform;

TEST(BeforeInitOutput, RecordsAreZeroAndNothingIsWrittenOrAllocated) {
    EXPECT_EQ(OutBlock.block, nullptr);
    EXPECT_EQ(OutBlock.size, 0u);
    EXPECT_EQ(OutBuf.data, nullptr);
    EXPECT_EQ(OutBuf.length, 0u);

    fake::Reset();
    EXPECT_EQ(PutChar('A'), uint32_t{'A'});
    EXPECT_EQ(PutHexDword(0x89ABCDEF), 0x89ABCDEFu);
    EXPECT_EQ(PutDecimal(4294967295u), 4294967295u);
    PutText("text");
    PutLine("line");
    PutCounted("counted", 7);
    PutNewline();
    ClearOutput(&OutBuf);
    EXPECT_EQ(OutBuf.length, 0u);
    ShowOutput("Nothing yet");
    ShowOutput("Still nothing");

    EXPECT_EQ(OutBuf.data, nullptr);
    EXPECT_EQ(OutBuf.length, 0u);
    EXPECT_EQ(OutBlock.block, nullptr);
    EXPECT_TRUE(platform.allocSizes.empty());
    ASSERT_EQ(platform.boxes.size(), 2u);
    for (const fake::Box& box : platform.boxes) {
        EXPECT_EQ(box.text, "");
        EXPECT_EQ(box.type, MB_OK);
        EXPECT_EQ(box.owner, nullptr);
    }
    EXPECT_EQ(platform.boxes[1].caption, "Still nothing");
}

}  // namespace

// The output buffer's set-up. What the routines append is in the table of
// output cases (cases.txt, table_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform.h"
#include "runtime.h"
#include "support.h"

namespace {

using fake::platform;

TEST_F(Output, InitOutputRecordsAFreshFixedBlockEachCall) {
    ASSERT_EQ(platform.blocks.size(), 1u);
    EXPECT_EQ(platform.allocFlags, std::vector<uint32_t>{GMEM_FIXED});
    EXPECT_EQ(platform.allocSizes, std::vector<size_t>{OUTPUT_CAPACITY});
    EXPECT_EQ(OutBlock.block, platform.blocks[0]);
    EXPECT_EQ(OutBlock.size, OUTPUT_CAPACITY);
    EXPECT_EQ(OutBuf.data, OutBlock.block);
    EXPECT_EQ(OutBuf.length, 0u);

    PutText("first");
    InitOutput();
    ASSERT_EQ(platform.blocks.size(), 2u);
    EXPECT_NE(platform.blocks[1], platform.blocks[0]);
    EXPECT_EQ(OutBlock.block, platform.blocks[1]);
    EXPECT_EQ(OutBlock.size, OUTPUT_CAPACITY);
    EXPECT_EQ(OutBuf.data, OutBlock.block);
    EXPECT_EQ(OutBuf.length, 0u);
    PutChar('Z');
    EXPECT_EQ(OutBlock.block[0], 'Z');
    // The earlier block is left as it was, never freed or reused.
    EXPECT_EQ(std::string(static_cast<const char*>(platform.blocks[0]), 5), "first");
}

}  // namespace

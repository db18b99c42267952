// What lib's table of output cases (cases.txt) cannot say: a second OutInit
// and one whose allocation failed, the entry points, a text whose zero byte
// ends a readable page, and the descriptor's layout as a 32-bit caller sees
// it.
#include <cstddef>
#include <vector>

#include "bound_lib.h"
#include "guards.h"

namespace libtest {
namespace {

using ModuleTest = BoundLib;

TEST_F(ModuleTest, ASecondOutInitRebindsToANewBlockAndWindow) {
    desc.mode = kByte;
    Say(0, "ab");
    OutDesc first = desc;
    fake::Reset();

    void* otherWindow = reinterpret_cast<void*>(0x7777);
    OutDesc second{};
    second.mode = kByte;
    EXPECT_EQ(OutInit(otherWindow, &second), 0u);
    ASSERT_EQ(fake::platform.blocks.size(), 1u);
    EXPECT_EQ(second.data, fake::platform.blocks[0]);
    EXPECT_NE(second.data, first.data);

    Say(0, "cd");
    New(0);
    Clr(0);
    Oin(42);
    Clx(0);
    Ohd(0xDEADBEEF);
    EXPECT_EQ(second.length, 9u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(second.data), 9), "DEADBEEF ");
    ASSERT_EQ(fake::platform.repaints.size(), 1u);
    EXPECT_EQ(fake::platform.repaints[0].window, otherWindow);

    EXPECT_EQ(desc.data, first.data);
    EXPECT_EQ(desc.length, 2u);
    EXPECT_EQ(Written(), Bytes(0, "ab"));
}

TEST_F(ModuleTest, AFailedAllocationLeavesEveryDescriptorUntouched) {
    for (uint32_t mode : {kByte, kCell}) {
        SCOPED_TRACE(mode);
        SetUp();
        desc.mode = mode;
        Och('a');
        uint32_t firstLength = desc.length;

        fake::platform.failAlloc = true;
        OutDesc failed{reinterpret_cast<uint8_t*>(0x1234), 99, mode};
        EXPECT_EQ(OutInit(kWindow, &failed), 0u);
        EXPECT_EQ(failed.data, nullptr);
        EXPECT_EQ(failed.length, 0u);

        // A length that the caller writes must not lead to a write at it.
        failed.length = 7;
        for (const Export& e : kOutputExports) EXPECT_EQ(e.call(0x12345678), 0x12345678u) << e.name;
        EXPECT_EQ(failed.data, nullptr);
        EXPECT_EQ(failed.length, 7u);
        EXPECT_EQ(failed.mode, mode);
        EXPECT_EQ(desc.length, firstLength);
        EXPECT_EQ(Written(), mode == kByte ? Bytes(0, "a") : Cells(0, "a", 0));

        // A later OutInit that succeeds binds as usual.
        fake::platform.failAlloc = false;
        OutDesc later{};
        later.mode = mode;
        OutInit(kWindow, &later);
        ASSERT_NE(later.data, nullptr);
        Och('z');
        EXPECT_EQ(later.data[0], 'z');
    }
}

TEST_F(ModuleTest, EntryPointsAnswerAndChangeNothing) {
    desc.mode = kByte;
    Say(0, "ab");
    fake::Reset();
    EXPECT_EQ(DllTest(), 12345678u);
    for (uint32_t reason : {0u, 1u, 2u, 3u})
        EXPECT_EQ(LibMain(reinterpret_cast<void*>(0x400000), reason, nullptr), 1) << reason;
    for (uint32_t v : {0u, 1u, 0xFFFFFFFFu}) EXPECT_EQ(Wep(v), 1u) << v;
    EXPECT_TRUE(fake::platform.allocSizes.empty());
    EXPECT_TRUE(fake::platform.repaints.empty());
    Och('c');
    EXPECT_EQ(Text(), "abc");
}

// A text whose zero byte is the last readable byte: reading behind it faults.
TEST_F(ModuleTest, SayReadsNothingBehindTheZeroByte) {
    guards::PageEndBytes text(std::string("ok", 3));
    desc.mode = kByte;
    Say(0, reinterpret_cast<const char*>(text.data()));
    EXPECT_EQ(Text(), "ok");
}

// What a caller written in another language sees: three consecutive 32-bit
// words, the block's address in the first, and nothing stored behind them.
TEST_F(ModuleTest, ThreeConsecutive32BitWords) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the data field holds a 32-bit address only in a 32-bit build";
    EXPECT_EQ(sizeof(OutDesc), 12u);
    EXPECT_EQ(offsetof(OutDesc, length), 4u);
    EXPECT_EQ(offsetof(OutDesc, mode), 8u);

    alignas(OutDesc) uint32_t words[4] = {0xDEADBEEF, 0xDEADBEEF, ByteMode, 0xCAFEF00D};
    ASSERT_EQ(OutInit(kWindow, reinterpret_cast<OutDesc*>(words)), 0u);
    uint8_t* block = static_cast<uint8_t*>(fake::platform.blocks.back());
    EXPECT_EQ(words[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)));
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], ByteMode);

    Och('Q');
    words[2] = kCell;
    Och(0x1E41);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(block[0], 'Q');
    EXPECT_EQ(block[1], 'A');
    EXPECT_EQ(block[2], 0x1E);
    EXPECT_EQ(words[3], 0xCAFEF00Du);
}

}  // namespace
}  // namespace libtest

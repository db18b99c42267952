// The runtime's output buffer with its length set by hand at and past the
// 65,536-byte capacity: nothing may be stored outside the block, and the
// text that ShowOutput hands over must end inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "fake_platform.h"
#include "guards.h"
#include "runtime.h"

namespace {

// At the end of the block, past it, and near 0xFFFFFFFF, where a 32-bit data
// address plus the length comes out just before the block.
constexpr uint32_t kLengths[] = {
    OUTPUT_CAPACITY - 2, OUTPUT_CAPACITY - 1, OUTPUT_CAPACITY, OUTPUT_CAPACITY + 1, 0x7FFFFFFF, 0x80000000, 0xFFFFF001, 0xFFFFFFFE, 0xFFFFFFFF,
};

struct Append {
    const char* name;
    std::function<void()> call;
};

const Append kAppends[] = {
    {"PutChar", [] { PutChar('Z'); }},
    {"PutHexDword", [] { PutHexDword(0xDEADBEEF); }},
    {"PutDecimal", [] { PutDecimal(4294967295u); }},
    {"PutNewline", [] { PutNewline(); }},
    {"PutText", [] { PutText("abc"); }},
    {"PutCounted", [] { PutCounted("abcdef", 6); }},
    {"PutLengthPrefixed", [] { PutLengthPrefixed(reinterpret_cast<const uint8_t*>("\3abc")); }},
    {"PutLine", [] { PutLine("ab\tc"); }},
};

// A fresh buffer; its block has guard bytes on both sides.
uint8_t* InitGuarded() {
    InitOutput();
    auto* block = static_cast<uint8_t*>(fake::platform.blocks.back());
    EXPECT_EQ(OutBuf.data, block);
    EXPECT_EQ(fake::BlockSize(block), OUTPUT_CAPACITY);
    return block;
}

std::string LengthName(const ::testing::TestParamInfo<uint32_t>& info) {
    char name[16];
    std::snprintf(name, sizeof name, "L%08X", info.param);
    return name;
}

class RuntimeBounds : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RuntimeBounds, AppendsStoreOnlyInsideTheBlock) {
    const uint32_t length = GetParam();
    uint8_t* block = InitGuarded();
    const size_t firstFree = std::min<uint32_t>(length, OUTPUT_CAPACITY);

    for (const Append& append : kAppends) {
        SCOPED_TRACE(append.name);
        OutBuf.length = length;
        const std::vector<uint8_t> before = fake::Contents(block);
        append.call();

        EXPECT_TRUE(fake::SpoiledGuards(block).empty())
            << "stored outside the block: " << guards::Describe(fake::SpoiledGuards(block));
        // Only the room left between the length and the capacity may fill.
        std::vector<size_t> changed = guards::Changed(block, before);
        EXPECT_TRUE(changed.empty() || changed.front() >= firstFree) << guards::Describe(changed);
        EXPECT_GE(OutBuf.length, firstFree) << "the length came back round to the start";
        EXPECT_EQ(OutBuf.data, block);
    }
}

// The shown text ends inside the block, within OUTPUT_SHOWN_LIMIT bytes,
// however far past the capacity the length was set: the box never reads into
// what follows the block. Afterwards only the appended zero byte differs.
TEST_P(RuntimeBounds, ShownTextEndsInsideTheBlock) {
    const uint32_t length = GetParam();
    uint8_t* block = InitGuarded();
    OutBuf.length = length;
    const std::vector<uint8_t> before = fake::Contents(block);
    ShowOutput("bounds");

    ASSERT_FALSE(fake::platform.boxes.empty());
    EXPECT_EQ(fake::platform.boxes.back().address, reinterpret_cast<const char*>(block));
    EXPECT_LE(fake::platform.boxes.back().text.size(), OUTPUT_SHOWN_LIMIT);
    EXPECT_TRUE(fake::SpoiledGuards(block).empty()) << guards::Describe(fake::SpoiledGuards(block));
    std::vector<size_t> changed = guards::Changed(block, before);
    if (length < OUTPUT_CAPACITY) {
        ASSERT_EQ(changed.size(), 1u) << guards::Describe(changed);
        EXPECT_EQ(changed.front(), length);
        EXPECT_EQ(block[length], 0);
    } else {
        EXPECT_TRUE(changed.empty()) << guards::Describe(changed);
    }
}

// Clearing starts from the first byte whatever the length was, and fills the
// block to its last byte and no further.
TEST_P(RuntimeBounds, ClearFillsExactlyTheBlock) {
    uint8_t* block = InitGuarded();
    OutBuf.length = GetParam();
    ClearOutput(&OutBuf);

    EXPECT_EQ(OutBuf.length, 0u);
    EXPECT_TRUE(fake::SpoiledGuards(block).empty()) << guards::Describe(fake::SpoiledGuards(block));
    const std::vector<uint8_t> contents = fake::Contents(block);
    EXPECT_EQ(std::count(contents.begin(), contents.end(), ' '), static_cast<long>(OUTPUT_CAPACITY));
}

INSTANTIATE_TEST_SUITE_P(Lengths, RuntimeBounds, ::testing::ValuesIn(kLengths), LengthName);

}  // namespace

// Caller-written lengths far past what lib produces: whatever the length,
// nothing may be stored outside the block, in either mode and through every
// routine that appends.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "fake_platform.h"
#include "guards.h"
#include "lib.h"

namespace {

constexpr uint32_t kBlockSize = 0x10000;
constexpr uint32_t kCountLimit = 6144;
constexpr uint32_t kCellMode = 0;

// Above the count limit, at the block's end, past it, and near 0xFFFFFFFF,
// where a 32-bit block address plus the length comes out just before the block.
constexpr uint32_t kLengths[] = {
    6145,       6146,       65533,      65534,      65535,      65536,
    65537,      0x7FFFFFFF, 0x80000000, 0xFFFFF001, 0xFFFFFFFE, 0xFFFFFFFF,
};

struct Append {
    const char* name;
    std::function<void()> call;
    bool appends;       // Freshl appends only while the length is below the limit
    uint16_t lastCell;  // character and attribute of the last cell handed to Och
};

const Append kAppends[] = {
    {"Och", [] { Och(0x00071E41); }, true, 0x1E41},
    {"Ohd", [] { Ohd(0xDEADBEEF); }, true, 0x0020},
    {"Oin", [] { Oin(4294967295u); }, true, 0x0020},
    {"Say", [] { Say(0x00001E00, "Hi!"); }, true, 0x1E21},
    {"New", [] { New(0x1234); }, true, 0x0020},
    {"Freshl", [] { Freshl(0x1234); }, false, 0},
};

// Binds `desc` with a fresh block, guard bytes on both sides, and gives it.
uint8_t* Bind(OutDesc* desc) {
    OutInit(reinterpret_cast<void*>(0x1234), desc);
    return static_cast<uint8_t*>(fake::platform.blocks.back());
}

class LibBounds : public ::testing::TestWithParam<std::tuple<uint32_t, uint32_t>> {};

TEST_P(LibBounds, NothingLandsOutsideTheBlock) {
    const uint32_t mode = std::get<0>(GetParam());
    const uint32_t length = std::get<1>(GetParam());
    OutDesc desc{};
    desc.mode = mode;
    uint8_t* block = Bind(&desc);
    ASSERT_EQ(desc.data, block);
    ASSERT_EQ(fake::BlockSize(block), kBlockSize);

    for (const Append& append : kAppends) {
        SCOPED_TRACE(append.name);
        desc.length = length;
        const std::vector<uint8_t> before = fake::Contents(block);
        append.call();

        EXPECT_TRUE(fake::SpoiledGuards(block).empty())
            << "stored outside the block: " << guards::Describe(fake::SpoiledGuards(block));
        // A byte-mode character is stored only below 2000; a cell goes only to
        // the position, and only where both of its bytes fit.
        const bool cellFits = mode == kCellMode && append.appends && length < kBlockSize - 1;
        for (size_t offset : guards::Changed(block, before)) {
            EXPECT_TRUE(cellFits && (offset == length || offset == length + 1)) << "stored at offset " << offset;
        }
        if (cellFits) {
            EXPECT_EQ(block[length], append.lastCell & 0xFF);
            EXPECT_EQ(block[length + 1], append.lastCell >> 8);
        }
        // The count never comes back round to the start of the block.
        EXPECT_GE(desc.length, kCountLimit);
        EXPECT_EQ(desc.data, block);
    }
}

std::string LengthName(const ::testing::TestParamInfo<std::tuple<uint32_t, uint32_t>>& info) {
    char name[32];
    std::snprintf(name, sizeof name, "%s_%08X", std::get<0>(info.param) == ByteMode ? "Byte" : "Cell",
                  std::get<1>(info.param));
    return name;
}

INSTANTIATE_TEST_SUITE_P(Lengths, LibBounds,
                         ::testing::Combine(::testing::Values(ByteMode, kCellMode), ::testing::ValuesIn(kLengths)),
                         LengthName);

// What a caller written in another language sees: three consecutive 32-bit
// words, the block's address in the first, and nothing stored behind them.
TEST(OutDescLayout, ThreeConsecutive32BitWords) {
    if (sizeof(void*) != 4) GTEST_SKIP() << "the data field holds a 32-bit address only in a 32-bit build";
    EXPECT_EQ(sizeof(OutDesc), 12u);
    EXPECT_EQ(offsetof(OutDesc, length), 4u);
    EXPECT_EQ(offsetof(OutDesc, mode), 8u);

    alignas(OutDesc) uint32_t words[4] = {0xDEADBEEF, 0xDEADBEEF, ByteMode, 0xCAFEF00D};
    uint8_t* block = Bind(reinterpret_cast<OutDesc*>(words));
    EXPECT_EQ(words[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)));
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], ByteMode);

    Och('Q');
    words[2] = kCellMode;
    Och(0x1E41);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(block[0], 'Q');
    EXPECT_EQ(block[1], 'A');
    EXPECT_EQ(block[2], 0x1E);
    EXPECT_EQ(words[3], 0xCAFEF00Du);
}

}  // namespace

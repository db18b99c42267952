// The binding, the character sink and what is built directly on it.
#include <vector>

#include "bound_lib.h"
#include "guards.h"

namespace libtest {
namespace {

// The blank text that New and Freshl are expected to write.
std::string Blanks(size_t n) {
    return std::string(n, ' ');
}

// One call at a given mode and length: the length it leaves and every byte of
// the block that it writes.
struct AppendCase {
    const char* label;
    uint32_t (*call)(uint32_t);
    uint32_t value;
    // The raw descriptor mode: only all bits set means byte mode.
    uint32_t mode;
    uint32_t start;
    uint32_t end;
    // Every byte the call writes. Comparing all of Written() also proves that nothing else
    // changed.
    Writes writes;
};

class SinkTest : public BoundLib {
protected:
    // Each case restarts the fixture. It checks that the call returns its value, then the final
    // length, then the complete set of writes.
    void Run(const std::vector<AppendCase>& cases) {
        for (const AppendCase& c : cases) {
            SCOPED_TRACE(c.label);
            SetUp();
            desc.mode = c.mode;
            desc.length = c.start;
            EXPECT_EQ(c.call(c.value), c.value);
            EXPECT_EQ(desc.length, c.end);
            EXPECT_EQ(Written(), c.writes);
        }
    }
};

// Starts from a descriptor holding unrelated data, length and mode. OutInit returns 0 and requests
// a single kBlockSize block with flags 0. It stores the block's address, zeroes the length, keeps
// 0x12345678 as the mode, and requests no repaint.
TEST_F(SinkTest, OutInitObtainsOneFixedBlockAndLeavesTheModeAlone) {
    // Clears the fake's records, so only this OutInit's allocation is counted.
    fake::Reset();
    OutDesc other{reinterpret_cast<uint8_t*>(0x1234), 777, 0x12345678};
    EXPECT_EQ(OutInit(kWindow, &other), 0u);
    ASSERT_EQ(fake::platform.allocSizes, std::vector<size_t>{kBlockSize});
    EXPECT_EQ(fake::platform.allocFlags, std::vector<uint32_t>{0});
    EXPECT_EQ(other.data, fake::platform.blocks.at(0));
    EXPECT_EQ(other.length, 0u);
    EXPECT_EQ(other.mode, 0x12345678u);
    EXPECT_TRUE(fake::platform.repaints.empty());
}

TEST_F(SinkTest, OchStoresAndCountsWithinTheLimitsOfEachMode) {
    const uint32_t v = 0xFFFF0741;  // 'A', attribute 7, bits 16-31 set
    // Byte mode stores only below offset 2000, yet counts on up to 6144, where the length stops.
    // Cell mode stores the character and attribute 7 at any length up to 6144. From odd 6143 the
    // length is capped at 6144, not 6145. At 6144 the cell is still written at 6144 while the
    // length stays.
    Run({
        {"byte 0", Och, v, kByte, 0, 1, Bytes(0, "A")},
        {"byte 1998", Och, v, kByte, 1998, 1999, Bytes(1998, "A")},
        {"byte 1999", Och, v, kByte, 1999, 2000, Bytes(1999, "A")},
        {"byte 2000", Och, v, kByte, 2000, 2001, {}},
        {"byte 2001", Och, v, kByte, 2001, 2002, {}},
        {"byte 6143", Och, v, kByte, 6143, 6144, {}},
        {"byte 6144", Och, v, kByte, 6144, 6144, {}},
        {"cell 0", Och, v, kCell, 0, 2, Cells(0, "A", 7)},
        {"cell odd 5", Och, v, kCell, 5, 7, Cells(5, "A", 7)},
        {"cell 1998", Och, v, kCell, 1998, 2000, Cells(1998, "A", 7)},
        {"cell 2000", Och, v, kCell, 2000, 2002, Cells(2000, "A", 7)},
        {"cell 6142", Och, v, kCell, 6142, 6144, Cells(6142, "A", 7)},
        {"cell odd 6143", Och, v, kCell, 6143, 6144, Cells(6143, "A", 7)},
        {"cell 6144", Och, v, kCell, 6144, 6144, Cells(6144, "A", 7)},
    });
}

TEST_F(SinkTest, NewEndsTheLineOrFillsTheRow) {
    const uint32_t v = 0x1E41;  // the blanks carry attribute 0 all the same
    // In byte mode New appends CR LF. From 1999 only the CR is stored and the LF is counted,
    // giving 2001. In cell mode it pads with blanks to the next 160-byte row end: 158 becomes 160,
    // 160 a full row to 320. From odd 5, 78 blanks reach 161. From 6080, 32 blanks reach 6144, and
    // one more is written at 6144 with the length held.
    Run({
        {"byte 0", New, v, kByte, 0, 2, Bytes(0, "\r\n")},
        {"byte 1998", New, v, kByte, 1998, 2000, Bytes(1998, "\r\n")},
        {"byte 1999", New, v, kByte, 1999, 2001, Bytes(1999, "\r")},
        {"byte 6143", New, v, kByte, 6143, 6144, {}},
        {"byte 6144", New, v, kByte, 6144, 6144, {}},
        {"cell 0", New, v, kCell, 0, 160, Cells(0, Blanks(80), 0)},
        {"cell 158", New, v, kCell, 158, 160, Cells(158, " ", 0)},
        {"cell 160", New, v, kCell, 160, 320, Cells(160, Blanks(80), 0)},
        {"cell odd 5", New, v, kCell, 5, 161, Cells(5, Blanks(78), 0)},
        {"cell 6080", New, v, kCell, 6080, 6144, Cells(6080, Blanks(32), 0) + Cells(6144, " ", 0)},
        {"cell 6144", New, v, kCell, 6144, 6144, Cells(6144, " ", 0)},
    });
}

TEST_F(SinkTest, FreshlFillsUpToTheCountLimit) {
    const uint32_t v = 0x1E41;
    // Freshl blanks up to the count limit in both modes. Byte mode stores only the first 2000.
    // Cell mode fills 3072 cells from 0. From odd 6143 a single blank reaches 6144. Unlike New, at
    // 6144 Freshl writes nothing.
    Run({
        {"byte 0", Freshl, v, kByte, 0, 6144, Bytes(0, Blanks(2000))},
        {"byte 1999", Freshl, v, kByte, 1999, 6144, Bytes(1999, " ")},
        {"byte 2000", Freshl, v, kByte, 2000, 6144, {}},
        {"byte 6144", Freshl, v, kByte, 6144, 6144, {}},
        {"cell 0", Freshl, v, kCell, 0, 6144, Cells(0, Blanks(3072), 0)},
        {"cell 6140", Freshl, v, kCell, 6140, 6144, Cells(6140, "  ", 0)},
        {"cell odd 6143", Freshl, v, kCell, 6143, 6144, Cells(6143, " ", 0)},
        {"cell 6144", Freshl, v, kCell, 6144, 6144, {}},
    });
}

// 0xFFFFFFFE and every other value behave as cell mode. The call never changes the mode.
TEST_F(SinkTest, OnlyTheModeWithAllBitsSetIsByteMode) {
    struct {
        uint32_t mode;
        uint32_t end;
        Writes writes;
    } cases[] = {
        {0, 2, Cells(0, "A", 7)},
        {1, 2, Cells(0, "A", 7)},
        {0x7FFFFFFF, 2, Cells(0, "A", 7)},
        {0xFFFFFFFE, 2, Cells(0, "A", 7)},
        {0xFFFFFFFF, 1, Bytes(0, "A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        desc.mode = c.mode;
        Och(0x0741);
        EXPECT_EQ(desc.length, c.end);
        EXPECT_EQ(Written(), c.writes);
        EXPECT_EQ(desc.mode, c.mode);
    }
}

// "abcde" in byte mode reaches 5. A cell-mode New from odd 5 writes 78 blanks to 161. A byte-mode
// New then puts CR LF at 161 and 162, reaching 163.
TEST_F(SinkTest, AModeChangeTakesEffectAtTheNextCall) {
    desc.mode = kByte;
    for (char c : std::string("abcde")) Och(static_cast<uint8_t>(c));
    desc.mode = kCell;
    New(0);
    EXPECT_EQ(desc.length, 161u);
    EXPECT_EQ(Written(), Bytes(0, "abcde") + Cells(5, Blanks(78), 0));
    desc.mode = kByte;
    New(0);
    EXPECT_EQ(desc.length, 163u);
    EXPECT_EQ(Written(), Bytes(0, "abcde") + Cells(5, Blanks(78), 0) + Bytes(161, "\r\n"));
}

// Both clears reset only the length to 0. They keep the data pointer, the mode and every block
// byte. Only Clr requests a repaint, once, of the bound window with a null rect and erase 1, for
// each mode and each length, 6144 included.
TEST_F(SinkTest, ClrRequestsOneRepaintAndClxNone) {
    struct {
        const char* label;
        uint32_t (*call)(uint32_t);
        size_t repaints;
    } clears[] = {{"Clr", Clr, 1}, {"Clx", Clx, 0}};
    for (const auto& clear : clears) {
        for (uint32_t mode : {kByte, kCell}) {
            for (uint32_t length : {0u, 37u, 6144u}) {
                SCOPED_TRACE(std::string(clear.label) + " mode " + std::to_string(mode) + " length " +
                             std::to_string(length));
                SetUp();
                desc.mode = mode;
                desc.length = length;
                // Kept to show that a clear does not rebind the block.
                uint8_t* data = desc.data;
                EXPECT_EQ(clear.call(0xCAFE1E00), 0xCAFE1E00u);
                ASSERT_EQ(fake::platform.repaints.size(), clear.repaints);
                for (const fake::Repaint& r : fake::platform.repaints) {
                    EXPECT_EQ(r.window, kWindow);
                    EXPECT_EQ(r.rect, nullptr);
                    EXPECT_EQ(r.erase, 1);
                }
                EXPECT_EQ(desc.length, 0u);
                EXPECT_EQ(desc.data, data);
                EXPECT_EQ(desc.mode, mode);
                EXPECT_EQ(Written(), Writes{});
            }
        }
    }
}

// Bound with no window, Clr still clears but asks for no repaint: a null
// window handle would ask the platform to repaint every window.
TEST_F(SinkTest, ClrWithNoWindowBoundClearsWithoutARepaint) {
    OutDesc d{};
    d.mode = kByte;
    ASSERT_EQ(OutInit(nullptr, &d), 0u);
    Say(0, "abc");
    EXPECT_EQ(Clr(0x1234), 0x1234u);
    EXPECT_EQ(d.length, 0u);
    EXPECT_TRUE(fake::platform.repaints.empty());
}

TEST_F(SinkTest, ASecondOutInitRebindsToANewBlockAndWindow) {
    desc.mode = kByte;
    Say(0, "ab");
    OutDesc first = desc;
    // Clears the records, so blocks and repaints show only the second binding.
    fake::Reset();

    void* otherWindow = reinterpret_cast<void*>(0x7777);
    OutDesc second{};
    second.mode = kByte;
    EXPECT_EQ(OutInit(otherWindow, &second), 0u);
    ASSERT_EQ(fake::platform.blocks.size(), 1u);
    EXPECT_EQ(second.data, fake::platform.blocks[0]);
    EXPECT_NE(second.data, first.data);

    // Traced: "cd" gives 2 and New 4. Clr gives 0 with one repaint. Oin 42 writes "42 " for 3. Clx
    // gives 0 with no repaint. Ohd then writes its nine bytes from 0.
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

    // The first descriptor keeps its block, its length and its "ab".
    EXPECT_EQ(desc.data, first.data);
    EXPECT_EQ(desc.length, 2u);
    EXPECT_EQ(Written(), Bytes(0, "ab"));
}

// A failed allocation still returns 0, with a null data pointer and a zero length. Afterwards each
// export leaves both the failed descriptor and the earlier one unchanged.
TEST_F(SinkTest, AFailedAllocationLeavesEveryDescriptorUntouched) {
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
        // Och('a') has zero in bits 8-15, so in cell mode its attribute is 0.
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

// The fake hands out the block between guard bytes: whatever the length,
// they must hold.
TEST_F(SinkTest, ALengthPastTheCountLimitNeverLeadsOutsideTheBlock) {
    // Clr and Clx are skipped because they reset the length to 0. Every other export, from any
    // length past 6144 up to 0xFFFFFFFF, must keep the length and write nothing outside the block.
    uint8_t* block = desc.data;
    const uint32_t lengths[] = {6145,   6146,   0xFFFD,     0xFFFE,     0xFFFF,     0x10000,
                                0x10001, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    for (uint32_t mode : {kByte, kCell}) {
        for (uint32_t length : lengths) {
            for (const Export& e : kOutputExports) {
                if (e.call == Clr || e.call == Clx) continue;
                SCOPED_TRACE(std::string(e.name) + " mode " + std::to_string(mode) + " length " +
                             std::to_string(length));
                // The data, mode and length are restored before each call, so one call's effects
                // never carry into the next.
                desc.data = block;
                desc.mode = mode;
                desc.length = length;
                EXPECT_EQ(e.call(0x1E37), 0x1E37u);
                EXPECT_EQ(desc.length, length);
                std::vector<long long> spoiled = fake::SpoiledGuards(block);
                // ASSERT stops at the first spoiled guard, so later calls do not run on a damaged
                // block.
                ASSERT_TRUE(spoiled.empty()) << "stored outside the block: " << guards::Describe(spoiled);
            }
        }
    }
}

}  // namespace
}  // namespace libtest

// The output buffer: set-up, PutChar, the number forms and ClearOutput.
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

struct NumberCase {
    const char* routine;
    uint32_t (*put)(uint32_t);
    uint32_t value;
    std::string bytes;
};

// Upper-case digits with all their leading zeros; a blank behind the double
// word and the decimal only; decimal read as unsigned, without leading zeros.
const NumberCase kNumbers[] = {
    {"PutHexDigit", PutHexDigit, 12345678, "E"},
    {"PutHexByte", PutHexByte, 12345678, "4E"},
    {"PutHexWord", PutHexWord, 12345678, "614E"},
    {"PutHexDword", PutHexDword, 12345678, "00BC614E "},
    {"PutDecimal", PutDecimal, 12345678, "12345678 "},
    {"PutHexDigit", PutHexDigit, 47, "F"},
    {"PutHexByte", PutHexByte, 47, "2F"},
    {"PutHexWord", PutHexWord, 47, "002F"},
    {"PutHexDword", PutHexDword, 47, "0000002F "},
    {"PutHexDigit", PutHexDigit, 0, "0"},
    {"PutHexByte", PutHexByte, 0, "00"},
    {"PutHexWord", PutHexWord, 0, "0000"},
    {"PutHexDword", PutHexDword, 0, "00000000 "},
    {"PutHexDigit", PutHexDigit, 0xFFFFFFFF, "F"},
    {"PutHexByte", PutHexByte, 0xFFFFFFFF, "FF"},
    {"PutHexWord", PutHexWord, 0xFFFFFFFF, "FFFF"},
    {"PutHexDword", PutHexDword, 0xFFFFFFFF, "FFFFFFFF "},
    {"PutHexDword", PutHexDword, 0x01234567, "01234567 "},
    {"PutHexDword", PutHexDword, 0x89ABCDEF, "89ABCDEF "},
    {"PutHexDword", PutHexDword, 0x80000000, "80000000 "},
    {"PutHexByte", PutHexByte, 0x9A, "9A"},
    {"PutHexWord", PutHexWord, 0xFEDCBA98, "BA98"},
    {"PutDecimal", PutDecimal, 0, "0 "},
    {"PutDecimal", PutDecimal, 9, "9 "},
    {"PutDecimal", PutDecimal, 10, "10 "},
    {"PutDecimal", PutDecimal, 100, "100 "},
    {"PutDecimal", PutDecimal, 1000000000, "1000000000 "},
    {"PutDecimal", PutDecimal, 2147483647, "2147483647 "},
    {"PutDecimal", PutDecimal, 2147483648u, "2147483648 "},
    {"PutDecimal", PutDecimal, 4294967295u, "4294967295 "},
    {"PutChar", PutChar, 'A', "A"},
    {"PutChar", PutChar, 321, "A"},
    {"PutChar", PutChar, 256, std::string(1, '\0')},
    {"PutChar", PutChar, 0xFFFFFFFF, "\xFF"},
    {"PutChar", PutChar, 0x12345609, "\t"},
};

TEST_F(Output, NumberFormsAppendTheirDigitsAndGiveTheValueBack) {
    for (const NumberCase& c : kNumbers) {
        SCOPED_TRACE(std::string(c.routine) + "(" + std::to_string(c.value) + ")");
        OutBuf.length = 0;
        EXPECT_EQ(c.put(c.value), c.value);
        EXPECT_EQ(Appended(), c.bytes);
    }
}

TEST_F(Output, EveryHexDigitIsTakenFromTheLowFourBitsAlone) {
    const std::string digits = "0123456789ABCDEF";
    for (uint32_t d = 0; d < 16; d++) {
        SCOPED_TRACE(d);
        OutBuf.length = 0;
        EXPECT_EQ(PutHexDigit(0xABCDEF30 | d), 0xABCDEF30 | d);
        EXPECT_EQ(Appended(), digits.substr(d, 1));
    }
}

TEST_F(Output, OneValueHandedFromRoutineToRoutine) {
    uint32_t v = PutDecimal(PutHexDword(12345678));
    EXPECT_EQ(v, 12345678u);
    v = PutChar(PutHexDigit(PutHexByte(PutHexWord(PutDecimal(PutHexDword(0xFFFFFFFF))))));
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(Appended(), "00BC614E 12345678 FFFFFFFF 4294967295 FFFFFFF\xFF");
}

TEST_F(Output, FixedCharactersAppendNoMoreThanThemselves) {
    PutSpace();
    EXPECT_EQ(Appended(), " ");
    PutNewline();
    EXPECT_EQ(Appended(), " \r\n");
    PutHexWord(0xA);
    PutNewline();
    EXPECT_EQ(Appended(), " \r\n000A\r\n");
}

TEST_F(Output, ClearOutputLeavesEveryByteBlankAndTheLengthZero) {
    // From a partly used buffer and from a full one: a clear that did not set
    // the length to 0 first would find no room for its blanks.
    const uint32_t used[] = {5, OUTPUT_CAPACITY};
    for (uint32_t fill : used) {
        SCOPED_TRACE(fill);
        OutBuf.length = 0;
        for (uint32_t i = 0; i < fill; i++) PutChar('x');
        ASSERT_EQ(OutBuf.length, fill);
        ClearOutput(&OutBuf);
        EXPECT_EQ(OutBuf.length, 0u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(OutBuf.data), OUTPUT_CAPACITY),
                  std::string(OUTPUT_CAPACITY, ' '));
        PutChar('Z');
        EXPECT_EQ(OutBuf.length, 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(OutBuf.data), 2), "Z ");
    }
    EXPECT_EQ(platform.blocks.size(), 1u);
    EXPECT_EQ(OutBuf.data, OutBlock.block);
}

}  // namespace

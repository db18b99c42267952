// The step tables of both fuzz targets, read by the targets and by seeds.py,
// which makes the seed corpora from them: each input is a sequence of steps,
// an opcode byte (taken modulo the number of steps) and then its operands,
// some of which pick an entry of a table here. One entry a line, in the form
// X(...) that seeds.py reads.
#pragma once

// fuzz_lib: the opcode of each step, with the name that failures report.
#define LIB_STEPS(X)          \
    X(OutInit, "OutInit")     \
    X(Och, "Och")             \
    X(Oht, "Oht")             \
    X(Ohb, "Ohb")             \
    X(Ohw, "Ohw")             \
    X(Ohd, "Ohd")             \
    X(Oin, "Oin")             \
    X(Say, "Say")             \
    X(New, "New")             \
    X(Freshl, "Freshl")       \
    X(Clr, "Clr")             \
    X(Clx, "Clx")             \
    X(SetLength, "set length") \
    X(SetMode, "set mode")    \
    X(Probe, "probe")

// Lengths a caller might write: the limits of both modes, odd cells, the end
// of the block, and the top of the unsigned range.
#define LIB_LENGTHS(X)        \
    X(0)                      \
    X(1)                      \
    X(5)                      \
    X(2 * LIB_ROW_CELLS - 2)  \
    X(2 * LIB_ROW_CELLS - 1)  \
    X(2 * LIB_ROW_CELLS)      \
    X(2 * LIB_ROW_CELLS + 1)  \
    X(LIB_STORE_LIMIT - 2)    \
    X(LIB_STORE_LIMIT - 1)    \
    X(LIB_STORE_LIMIT)        \
    X(LIB_STORE_LIMIT + 1)    \
    X(LIB_COUNT_LIMIT - 64)   \
    X(LIB_COUNT_LIMIT - 2)    \
    X(LIB_COUNT_LIMIT - 1)    \
    X(LIB_COUNT_LIMIT)        \
    X(LIB_COUNT_LIMIT + 1)    \
    X(LIB_COUNT_LIMIT + 2)    \
    X(LIB_BLOCK_SIZE - 3)     \
    X(LIB_BLOCK_SIZE - 2)     \
    X(LIB_BLOCK_SIZE - 1)     \
    X(LIB_BLOCK_SIZE)         \
    X(LIB_BLOCK_SIZE + 1)     \
    X(0x7FFFFFFF)             \
    X(0x80000000)             \
    X(0xFFFFFFFE)             \
    X(0xFFFFFFFF)

// Modes a caller might write: ByteMode (all bits set), then others that are
// all CellMode.
#define LIB_MODES(X) \
    X(0xFFFFFFFF)    \
    X(0)             \
    X(1)             \
    X(0xFFFFFFFE)

// fuzz_output: the opcode of each step, with the routine's name.
#define OUTPUT_STEPS(X)                         \
    X(Init, "InitOutput")                       \
    X(PutChar, "PutChar")                       \
    X(PutSpace, "PutSpace")                     \
    X(HexDigit, "PutHexDigit")                  \
    X(HexByte, "PutHexByte")                    \
    X(HexWord, "PutHexWord")                    \
    X(HexDword, "PutHexDword")                  \
    X(Decimal, "PutDecimal")                    \
    X(Newline, "PutNewline")                    \
    X(Clear, "ClearOutput")                     \
    X(Text, "PutText")                          \
    X(Text2, "PutText2")                        \
    X(Counted, "PutCounted")                    \
    X(Prefixed, "PutLengthPrefixed")            \
    X(Line, "PutLine")                          \
    X(Show, "ShowOutput")                       \
    X(SetLength, "set length")

// Lengths set directly: around the capacity and far past it.
#define OUTPUT_LENGTHS(X) \
    X(0)                  \
    X(1)                  \
    X(2)                  \
    X(65530)              \
    X(65533)              \
    X(65534)              \
    X(65535)              \
    X(65536)              \
    X(65537)              \
    X(0x80000000)         \
    X(0xFFFFFFFF)

// Counts for PutCounted: zero, negative, small, around a byte and the top.
#define OUTPUT_COUNTS(X) \
    X(0)                 \
    X(-1)                \
    X(-2147483648)       \
    X(1)                 \
    X(3)                 \
    X(5)                 \
    X(10)                \
    X(255)               \
    X(256)               \
    X(65536)             \
    X(2147483647)

// Helpers shared by the runtime's tests: literal bytes, the buffer's contents,
// memory that faults at the first byte past its end, and the usual fixture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "guarded_bytes.h"
#include "runtime.h"

// Bytes written as a literal, embedded zero bytes included (the literal's own
// terminator is left off).
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// The bytes appended since the length was last set to 0.
inline std::string Appended() {
    return std::string(reinterpret_cast<const char*>(OutBuf.data), OutBuf.length);
}

// The platform never frees a block, but the fake forgets the blocks that it
// handed out when it is reset and when the program ends; they are kept
// reachable here so that a leak checker does not report them.
inline void KeepBlocks() {
    static std::vector<void*>* kept = new std::vector<void*>;
    kept->insert(kept->end(), fake::platform.blocks.begin(), fake::platform.blocks.end());
}

inline void ResetPlatform() {
    KeepBlocks();
    fake::Reset();
}

// A fresh fake and a freshly set-up buffer for each test: the runtime's
// records are process-wide.
class Output : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlatform();
        InitOutput();
    }
    void TearDown() override { KeepBlocks(); }
};

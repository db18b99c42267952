// Helpers shared by the runtime's tests: literal bytes, memory that faults at
// the first byte past its end, and the usual fixture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "guards.h"
#include "runtime.h"

// Bytes written as a literal, embedded zero bytes included (the literal's own
// terminator is left off).
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// A fresh fake and a freshly set-up buffer for each test: the runtime's
// records are process-wide. Afterwards nothing may have been stored outside
// the blocks handed out.
class Output : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        InitOutput();
    }
    void TearDown() override {
        for (void* block : fake::platform.blocks)
            EXPECT_TRUE(fake::SpoiledGuards(block).empty()) << guards::Describe(fake::SpoiledGuards(block));
    }
};

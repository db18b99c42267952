// A test fixture that starts every test from a known binding: a fresh
// descriptor bound to a fresh block whose bytes all hold a marker, so that a
// test can tell exactly which bytes the library wrote, and whose guard bytes
// are checked after it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "fake_platform.h"
#include "guards.h"
#include "lib.h"
#include "lib_contract.h"

namespace libtest {

using namespace libcontract;
constexpr uint8_t kMarker = 0xAA;  // never a byte that the tests write
constexpr uint32_t kByte = ByteMode;
constexpr uint32_t kCell = 0;  // any mode value but all bits set
inline void* const kWindow = reinterpret_cast<void*>(0x5150);

// Offset -> byte written there.
using Writes = std::map<uint32_t, uint8_t>;

// The bytes of `text` from `offset` on.
inline Writes Bytes(uint32_t offset, const std::string& text) {
    Writes w;
    for (size_t i = 0; i < text.size(); i++) w[offset + static_cast<uint32_t>(i)] = static_cast<uint8_t>(text[i]);
    return w;
}

// One cell per character of `chars`, each with `attribute`, from `offset` on.
inline Writes Cells(uint32_t offset, const std::string& chars, uint8_t attribute) {
    Writes w;
    for (size_t i = 0; i < chars.size(); i++) {
        w[offset + 2 * static_cast<uint32_t>(i)] = static_cast<uint8_t>(chars[i]);
        w[offset + 2 * static_cast<uint32_t>(i) + 1] = attribute;
    }
    return w;
}

inline Writes operator+(Writes a, const Writes& b) {
    for (const auto& [offset, byte] : b) a[offset] = byte;
    return a;
}

// Every export that takes an output value (lib's export table), so that a
// test can call them all; Say with the text "Hi".
struct Export {
    const char* name;
    uint32_t (*call)(uint32_t);
};
inline uint32_t CallOutput(uint32_t (*f)(uint32_t), uint32_t value) { return f(value); }
inline uint32_t CallOutput(uint32_t (*f)(uint32_t, const char*), uint32_t value) { return f(value, "Hi"); }
#define LIBTEST_OUTPUT_EXPORT(name) {#name, [](uint32_t v) { return CallOutput(name, v); }},
inline const Export kOutputExports[] = {LIB_OUTPUT_EXPORTS(LIBTEST_OUTPUT_EXPORT)};
#undef LIBTEST_OUTPUT_EXPORT

class BoundLib : public ::testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        desc = OutDesc{};
        ASSERT_EQ(OutInit(kWindow, &desc), 0u);
        ASSERT_NE(desc.data, nullptr);
        std::memset(desc.data, kMarker, LIB_BLOCK_SIZE);
    }

    // Nothing may have been stored outside the blocks handed out.
    void TearDown() override {
        for (void* block : fake::platform.blocks)
            EXPECT_TRUE(fake::SpoiledGuards(block).empty()) << guards::Describe(fake::SpoiledGuards(block));
    }

    // Every byte of the block that no longer holds the marker.
    Writes Written() const {
        Writes w;
        for (uint32_t i = 0; i < LIB_BLOCK_SIZE; i++)
            if (desc.data[i] != kMarker) w[i] = desc.data[i];
        return w;
    }

    // The stored bytes of ByteMode output, up to the store limit.
    std::string Text() const {
        uint32_t n = desc.length < LIB_STORE_LIMIT ? desc.length : LIB_STORE_LIMIT;
        return std::string(reinterpret_cast<const char*>(desc.data), n);
    }

    OutDesc desc{};
};

}  // namespace libtest

// lib's table of output cases (cases.txt) over the compiled sources and the
// recording fake. The same file runs on the shipped lib.dll in
// tests/emulated, so that one table proves every build.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "fake_platform.h"
#include "lib.h"
#include "lib_contract.h"

namespace {

constexpr uint32_t kGuard = 4096;
constexpr uint8_t kMarker = 0xAA;
constexpr uint8_t kGuardByte = 0xA5;
void* const kWindow = reinterpret_cast<void*>(0x5150);

using casetable::Case;
using casetable::Line;
using casetable::Number;

uint32_t CallOutput(uint32_t (*f)(uint32_t), uint32_t value, const std::string&) { return f(value); }
uint32_t CallOutput(uint32_t (*f)(uint32_t, const char*), uint32_t value, const std::string& text) {
    return f(value, text.c_str());
}

// An export that takes an output value (lib's export table), by name.
uint32_t Call(const std::string& name, uint32_t value, const std::string& text) {
    using Output = uint32_t (*)(uint32_t, const std::string&);
#define OUTPUT_EXPORT(name) {#name, [](uint32_t v, const std::string& t) { return CallOutput(name, v, t); }},
    static const std::map<std::string, Output> outputs = {LIB_OUTPUT_EXPORTS(OUTPUT_EXPORT)};
#undef OUTPUT_EXPORT
    return outputs.at(name)(value, text);
}

std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) names.push_back(name);
    return names;
}

// Runs one case on a block placed between guard bytes: the descriptor's data
// address points into a larger buffer, as lib writes through that field.
// OutInit must bind one fresh block of the fixed size, set the data and the
// length and leave the mode alone; no output may change the data or the mode.
void RunCase(const Case& c, uint32_t blockSize) {
    fake::Reset();
    OutDesc desc{reinterpret_cast<uint8_t*>(0x1234), 777, 0x12345678};
    bool noWindow = std::any_of(c.lines.begin(), c.lines.end(),
                                [](const Line& l) { return l.words.at(0) == "window"; });
    ASSERT_EQ(OutInit(noWindow ? nullptr : kWindow, &desc), 0u);
    ASSERT_EQ(fake::platform.allocSizes, std::vector<size_t>{blockSize});
    EXPECT_EQ(fake::platform.allocFlags, std::vector<uint32_t>{0});
    EXPECT_EQ(desc.data, fake::platform.blocks.at(0));
    EXPECT_EQ(desc.length, 0u);
    EXPECT_EQ(desc.mode, 0x12345678u);
    EXPECT_TRUE(fake::platform.repaints.empty());
    std::vector<uint8_t> buffer(kGuard + blockSize + kGuard, kGuardByte);
    std::memset(buffer.data() + kGuard, kMarker, blockSize);
    uint8_t* const data = buffer.data() + kGuard;
    desc.data = data;
    desc.mode = 0;

    std::map<uint32_t, uint8_t> expected;
    size_t repaints = 0;
    bool holding = false;
    uint32_t held = 0;
    for (const Line& line : c.lines) {
        SCOPED_TRACE("line " + std::to_string(line.number));
        const std::vector<std::string>& w = line.words;
        const std::string& what = w.at(0);
        if (what == "mode") {
            desc.mode = w.at(1) == "byte" ? ByteMode : w.at(1) == "cell" ? 0 : Number(w.at(1));
        } else if (what == "window") {
            ASSERT_EQ(w.at(1), "none");
        } else if (what == "length") {
            desc.length = Number(w.at(1));
        } else if (what == "hold") {
            holding = true;
            held = Number(w.at(1));
        } else if (what == "call") {
            uint32_t value = Number(w.at(2));
            std::string text = w.size() > 3 ? w[3] : "";
            for (const std::string& name : Names(w.at(1))) {
                if (holding) desc.length = held;
                uint32_t mode = desc.mode;
                EXPECT_EQ(Call(name, value, text), value) << name;
                if (holding) EXPECT_EQ(desc.length, held) << name;
                EXPECT_EQ(desc.data, data) << name;
                EXPECT_EQ(desc.mode, mode) << name;
            }
        } else if (what == "end") {
            EXPECT_EQ(desc.length, Number(w.at(1)));
        } else if (what == "repaints") {
            repaints = Number(w.at(1));
        } else if (what == "bytes") {
            uint32_t offset = Number(w.at(1));
            for (char ch : w.at(2)) expected[offset++] = static_cast<uint8_t>(ch);
        } else if (what == "cells") {
            uint32_t offset = Number(w.at(1));
            uint8_t attribute = static_cast<uint8_t>(Number(w.at(3)));
            for (char ch : w.at(2)) {
                expected[offset++] = static_cast<uint8_t>(ch);
                expected[offset++] = attribute;
            }
        } else {
            FAIL() << "unknown line: " << what;
        }
    }

    // A byte stored with the marker's value looks untouched.
    for (auto it = expected.begin(); it != expected.end();) it = it->second == kMarker ? expected.erase(it) : std::next(it);
    std::map<uint32_t, uint8_t> written;
    for (uint32_t i = 0; i < blockSize; i++)
        if (desc.data[i] != kMarker) written[i] = desc.data[i];
    EXPECT_EQ(written, expected);
    for (uint32_t i = 0; i < kGuard; i++) {
        ASSERT_EQ(buffer[i], kGuardByte) << "below the block at " << i;
        ASSERT_EQ(buffer[kGuard + blockSize + i], kGuardByte) << "above the block at " << i;
    }
    ASSERT_EQ(fake::platform.repaints.size(), repaints);
    for (const fake::Repaint& r : fake::platform.repaints) {
        EXPECT_EQ(r.window, kWindow);
        EXPECT_EQ(r.rect, nullptr);
        EXPECT_EQ(r.erase, 1);
    }
    EXPECT_EQ(fake::platform.allocSizes.size(), 1u);
}

TEST(LibTable, EveryCase) {
    casetable::Table table = casetable::Read(LIB_CASES);
    ASSERT_FALSE(table.cases.empty());
    for (const Case& c : table.cases) {
        SCOPED_TRACE(c.label);
        RunCase(c, table.limits.at("LIB_BLOCK_SIZE"));
    }
}

}  // namespace

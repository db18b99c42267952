// The runtime's table of output cases (cases.txt) over the compiled sources
// and the recording fake. The same file runs on the runtime library's
// objects as they ship, linked into runtime.dll, in tests/emulated, so that
// one table proves every build.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cases.h"
#include "fake_platform.h"
#include "guards.h"
#include "platform.h"
#include "runtime.h"

namespace {

constexpr uint8_t kMarker = 0xAA;

using casetable::Case;
using casetable::Line;
using casetable::Number;

// The routines by what they take; each that takes a value gives it back.
const std::map<std::string, uint32_t (*)(uint32_t)> kValueRoutines = {
    {"PutChar", PutChar},       {"PutHexDigit", PutHexDigit}, {"PutHexByte", PutHexByte},
    {"PutHexWord", PutHexWord}, {"PutHexDword", PutHexDword}, {"PutDecimal", PutDecimal},
};
const std::map<std::string, void (*)(void)> kPlainRoutines = {{"PutSpace", PutSpace}, {"PutNewline", PutNewline}};
const std::map<std::string, void (*)(const char*)> kTextRoutines = {
    {"PutText", PutText}, {"PutText2", PutText2}, {"PutLine", PutLine}, {"ShowOutput", ShowOutput}};

// One call; `w` is the call line's words, the routine's arguments from w[2].
void Call(const std::string& name, const std::vector<std::string>& w) {
    if (kValueRoutines.count(name)) {
        uint32_t value = Number(w.at(2));
        EXPECT_EQ(kValueRoutines.at(name)(value), value) << name;
    } else if (kPlainRoutines.count(name)) {
        kPlainRoutines.at(name)();
    } else if (name == "ClearOutput") {
        ClearOutput(&OutBuf);
    } else if (name == "PutCounted") {
        guards::PageEndBytes text(w.at(3));
        PutCounted(text.text(), static_cast<int32_t>(Number(w.at(2))));
    } else if (name == "PutLengthPrefixed") {
        guards::PageEndBytes text(w.at(2));
        PutLengthPrefixed(text.data());
    } else {
        // Each text ends a readable page: a byte read past it faults.
        guards::PageEndBytes text(w.at(2));
        if (name == "ShowOutput") fake::platform.answers.push_back(IDCANCEL);
        kTextRoutines.at(name)(text.text());
    }
}

std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    std::stringstream in(list);
    for (std::string name; std::getline(in, name, ',');) names.push_back(name);
    return names;
}

// Runs one case on a fresh buffer: InitOutput must obtain one block of the
// capacity and set both records up; the block, between the fake's guard
// bytes, then holds the marker.
void RunCase(const Case& c, uint32_t capacity) {
    fake::Reset();
    InitOutput();
    ASSERT_EQ(fake::platform.allocSizes, std::vector<size_t>{capacity});
    EXPECT_EQ(fake::platform.allocFlags, std::vector<uint32_t>{GMEM_FIXED});
    uint8_t* const block = static_cast<uint8_t*>(fake::platform.blocks.back());
    EXPECT_EQ(OutBlock.block, block);
    EXPECT_EQ(OutBlock.size, capacity);
    EXPECT_EQ(OutBuf.data, block);
    EXPECT_EQ(OutBuf.length, 0u);
    std::memset(block, kMarker, capacity);

    std::map<uint32_t, uint8_t> expected;
    std::vector<fake::Box> boxes;
    bool holding = false;
    uint32_t held = 0;
    for (const Line& line : c.lines) {
        SCOPED_TRACE("line " + std::to_string(line.number));
        const std::vector<std::string>& w = line.words;
        const std::string& what = w.at(0);
        if (what == "length") {
            holding = false;
            OutBuf.length = Number(w.at(1));
        } else if (what == "hold") {
            holding = true;
            held = Number(w.at(1));
        } else if (what == "call") {
            for (const std::string& name : Names(w.at(1))) {
                if (holding) OutBuf.length = held;
                Call(name, w);
                if (holding) EXPECT_EQ(OutBuf.length, held) << name;
                EXPECT_EQ(OutBuf.data, block) << name;
                EXPECT_EQ(OutBlock.block, block) << name;
            }
        } else if (what == "end") {
            EXPECT_EQ(OutBuf.length, Number(w.at(1)));
        } else if (what == "box") {
            boxes.push_back({w.at(1), w.at(2), MB_OK, nullptr, nullptr});
        } else if (what == "bytes") {
            uint32_t offset = Number(w.at(1));
            for (char ch : w.at(2)) expected[offset++] = static_cast<uint8_t>(ch);
        } else {
            FAIL() << "unknown line: " << what;
        }
    }

    // A byte stored with the marker's value looks untouched.
    for (auto it = expected.begin(); it != expected.end();) it = it->second == kMarker ? expected.erase(it) : std::next(it);
    std::map<uint32_t, uint8_t> written;
    for (uint32_t i = 0; i < capacity; i++)
        if (block[i] != kMarker) written[i] = block[i];
    EXPECT_EQ(written, expected);
    EXPECT_TRUE(fake::SpoiledGuards(block).empty()) << guards::Describe(fake::SpoiledGuards(block));
    ASSERT_EQ(fake::platform.boxes.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); i++) {
        SCOPED_TRACE("box " + std::to_string(i + 1));
        const fake::Box& box = fake::platform.boxes[i];
        EXPECT_EQ(box.text, boxes[i].text);
        EXPECT_EQ(box.caption, boxes[i].caption);
        EXPECT_EQ(box.type, static_cast<uint32_t>(MB_OK));
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.address, reinterpret_cast<const char*>(block));
    }
    EXPECT_EQ(fake::platform.events.size(), boxes.size()) << "a service other than MessageBoxA";
    EXPECT_TRUE(fake::platform.repaints.empty());
    EXPECT_EQ(fake::platform.allocSizes.size(), 1u);
}

TEST(RuntimeTable, EveryCase) {
    casetable::Table table = casetable::Read(RUNTIME_CASES);
    ASSERT_FALSE(table.cases.empty());
    for (const Case& c : table.cases) {
        SCOPED_TRACE(c.label);
        RunCase(c, table.limits.at("OUTPUT_CAPACITY"));
    }
}

}  // namespace

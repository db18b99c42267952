// The shared library as an outside program meets it: loaded at run time,
// every export bound by name with the caller header's types, its platform
// calls bound to this program's own GlobalAlloc and InvalidateRect (the
// recording fake, exported from here). Nothing of lib is linked in.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "fake_platform.h"
#include "lib.h"
#include "lib_contract.h"

namespace {

// nm -D --defined-only prints each defined dynamic symbol as address, type letter and name. Each
// must be a text symbol ("T"), and the set must equal the export table, so an extra or missing
// export fails.
TEST(SharedLib, DefinesExactlyTheExportsOfTheTable) {
    std::set<std::string> exports;
    for (const libcontract::Export& e : libcontract::kExports) exports.insert(e.name);
    std::string command = std::string(NM) + " -D --defined-only " + LIB_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> defined;
    char address[64], type[8], name[256];
    // Each width is one less than its buffer, which leaves room for the terminating zero. Reading
    // stops at the first line without three words.
    while (std::fscanf(pipe, "%63s %7s %255s", address, type, name) == 3) {
        defined.insert(name);
        EXPECT_STREQ(type, "T") << name;
    }
    // pclose gives the command's status, so a failed or missing nm fails here.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(defined, exports);
}

// The name is given as text, and BIND takes F from the header's declaration. A missing symbol is
// recorded as a failure without stopping the test, so every name is checked before the HasFailure
// check below.
template <typename F>
F Bind(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    EXPECT_NE(p, nullptr) << name << ": " << dlerror();
    return reinterpret_cast<F>(p);
}
#define BIND(name) Bind<decltype(&::name)>(lib, #name)

TEST(SharedLib, ASessionThroughTheBoundExports) {
    // RTLD_NOW resolves every undefined symbol before dlopen returns, so the library's GlobalAlloc
    // and InvalidateRect must already bind to this program's exports here.
    void* lib = dlopen(LIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();

    auto outInit = BIND(OutInit);
    auto och = BIND(Och);
    auto oht = BIND(Oht);
    auto ohb = BIND(Ohb);
    auto ohw = BIND(Ohw);
    auto ohd = BIND(Ohd);
    auto oin = BIND(Oin);
    auto say = BIND(Say);
    auto clr = BIND(Clr);
    auto clx = BIND(Clx);
    auto newLine = BIND(New);
    auto freshl = BIND(Freshl);
    auto dllTest = BIND(DllTest);
    auto libMain = BIND(LibMain);
    auto wep = BIND(Wep);
    ASSERT_FALSE(::testing::Test::HasFailure());

    EXPECT_EQ(dllTest(), 12345678u);
    EXPECT_EQ(libMain(lib, 1, nullptr), 1);

    void* window = reinterpret_cast<void*>(0x2222);
    // Data starts null and length 99, so the checks below show that OutInit sets both: data to the
    // one block allocated, and length to 0.
    OutDesc desc{nullptr, 99, ByteMode};
    EXPECT_EQ(outInit(window, &desc), 0u);
    ASSERT_EQ(fake::platform.blocks.size(), 1u);
    EXPECT_EQ(fake::platform.allocSizes[0], LIB_BLOCK_SIZE);
    EXPECT_EQ(desc.data, fake::platform.blocks[0]);
    EXPECT_EQ(desc.length, 0u);

    EXPECT_EQ(say(0x1E00, "n="), 0x1E00u);
    EXPECT_EQ(oin(4294967295u), 4294967295u);
    EXPECT_EQ(ohd(0xDEADBEEF), 0xDEADBEEFu);
    EXPECT_EQ(ohw(0xABCDEF01), 0xABCDEF01u);
    EXPECT_EQ(ohb(0x1E7F), 0x1E7Fu);
    EXPECT_EQ(oht(0xA), 0xAu);
    EXPECT_EQ(och('!'), uint32_t{'!'});
    EXPECT_EQ(newLine(7), 7u);
    // The expected line joins "n=", "4294967295", "DEADBEEF ", "EF01", "7F", "A", "!" and CR LF,
    // one piece per call above. Each call returns its argument.
    const std::string line = "n=4294967295 DEADBEEF EF017FA!\r\n";
    EXPECT_EQ(desc.length, line.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(desc.data), desc.length), line);

    // One repaint of the whole window (null rect) with erase 1 is expected.
    EXPECT_EQ(clr(3), 3u);
    EXPECT_EQ(desc.length, 0u);
    ASSERT_EQ(fake::platform.repaints.size(), 1u);
    EXPECT_EQ(fake::platform.repaints[0].window, window);
    EXPECT_EQ(fake::platform.repaints[0].rect, nullptr);
    EXPECT_EQ(fake::platform.repaints[0].erase, 1);

    // With mode 0, each character is followed by the value's high byte: 0x0700 gives attribute 7.
    desc.mode = 0;
    EXPECT_EQ(say(0x0700, "Hi"), 0x0700u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(desc.data), 4), std::string("H\7i\7"));
    EXPECT_EQ(freshl(0), 0u);
    EXPECT_EQ(desc.length, LIB_COUNT_LIMIT);
    EXPECT_EQ(clx(0), 0u);
    EXPECT_EQ(desc.length, 0u);
    // clx empties the length like clr does, but the repaint count stays at one.
    EXPECT_EQ(fake::platform.repaints.size(), 1u);
    EXPECT_EQ(wep(0), 1u);

    EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace

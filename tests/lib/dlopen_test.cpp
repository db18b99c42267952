// The shared library as an outside program meets it: loaded at run time,
// every export bound by name, its platform calls bound to this program's own
// GlobalAlloc and InvalidateRect (the recording fake, exported from here).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "fake_platform.h"

namespace {

// The caller's record, laid out as the library expects it.
struct OutDesc {
    uint8_t* data;
    uint32_t length;
    uint32_t mode;
};
constexpr uint32_t kByteMode = 0xFFFFFFFF;

const std::set<std::string> kExports = {"Clr", "Clx", "DllTest", "Freshl", "LibMain", "New", "Och", "Ohb",
                                        "Ohd", "Oht", "Ohw",     "Oin",    "OutInit", "Say", "Wep"};

TEST(SharedLib, DefinesExactlyTheFifteenExports) {
    std::string command = std::string(NM) + " -D --defined-only " + LIB_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> defined;
    char address[64], type[8], name[256];
    while (std::fscanf(pipe, "%63s %7s %255s", address, type, name) == 3) {
        defined.insert(name);
        EXPECT_STREQ(type, "T") << name;
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(defined, kExports);
}

template <typename F>
F Bind(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    EXPECT_NE(p, nullptr) << name << ": " << dlerror();
    return reinterpret_cast<F>(p);
}

TEST(SharedLib, ASessionThroughTheBoundExports) {
    void* lib = dlopen(LIB_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();

    using Value = uint32_t (*)(uint32_t);
    auto OutInit = Bind<uint32_t (*)(void*, OutDesc*)>(lib, "OutInit");
    auto Say = Bind<uint32_t (*)(uint32_t, const char*)>(lib, "Say");
    auto DllTest = Bind<uint32_t (*)()>(lib, "DllTest");
    auto LibMain = Bind<int32_t (*)(void*, uint32_t, void*)>(lib, "LibMain");
    auto Wep = Bind<Value>(lib, "Wep");
    auto Och = Bind<Value>(lib, "Och");
    auto Oht = Bind<Value>(lib, "Oht");
    auto Ohb = Bind<Value>(lib, "Ohb");
    auto Ohw = Bind<Value>(lib, "Ohw");
    auto Ohd = Bind<Value>(lib, "Ohd");
    auto Oin = Bind<Value>(lib, "Oin");
    auto Clr = Bind<Value>(lib, "Clr");
    auto Clx = Bind<Value>(lib, "Clx");
    auto New = Bind<Value>(lib, "New");
    auto Freshl = Bind<Value>(lib, "Freshl");
    ASSERT_FALSE(::testing::Test::HasFailure());

    EXPECT_EQ(DllTest(), 12345678u);
    EXPECT_EQ(LibMain(lib, 1, nullptr), 1);

    void* window = reinterpret_cast<void*>(0x2222);
    OutDesc desc{nullptr, 99, kByteMode};
    EXPECT_EQ(OutInit(window, &desc), 0u);
    ASSERT_EQ(fake::platform.blocks.size(), 1u);
    EXPECT_EQ(fake::platform.allocSizes[0], 0x10000u);
    EXPECT_EQ(desc.data, fake::platform.blocks[0]);
    EXPECT_EQ(desc.length, 0u);

    EXPECT_EQ(Say(0x1E00, "n="), 0x1E00u);
    EXPECT_EQ(Oin(4294967295u), 4294967295u);
    EXPECT_EQ(Ohd(0xDEADBEEF), 0xDEADBEEFu);
    EXPECT_EQ(Ohw(0xABCDEF01), 0xABCDEF01u);
    EXPECT_EQ(Ohb(0x1E7F), 0x1E7Fu);
    EXPECT_EQ(Oht(0xA), 0xAu);
    EXPECT_EQ(Och('!'), uint32_t{'!'});
    EXPECT_EQ(New(7), 7u);
    const std::string line = "n=4294967295 DEADBEEF EF017FA!\r\n";
    EXPECT_EQ(desc.length, line.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(desc.data), desc.length), line);

    EXPECT_EQ(Clr(3), 3u);
    EXPECT_EQ(desc.length, 0u);
    ASSERT_EQ(fake::platform.repaints.size(), 1u);
    EXPECT_EQ(fake::platform.repaints[0].window, window);
    EXPECT_EQ(fake::platform.repaints[0].rect, nullptr);
    EXPECT_EQ(fake::platform.repaints[0].erase, 1);

    desc.mode = 0;
    EXPECT_EQ(Say(0x0700, "Hi"), 0x0700u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(desc.data), 4), std::string("H\7i\7"));
    EXPECT_EQ(Freshl(0), 0u);
    EXPECT_EQ(desc.length, 6144u);
    EXPECT_EQ(Clx(0), 0u);
    EXPECT_EQ(desc.length, 0u);
    EXPECT_EQ(fake::platform.repaints.size(), 1u);
    EXPECT_EQ(Wep(0), 1u);

    EXPECT_EQ(dlclose(lib), 0);
}

}  // namespace

// A process of its own: the library as loaded, before any OutInit, then after
// a first OutInit whose allocation failed. Nothing may be written, nothing may
// crash, and every export still answers.
#include "bound_lib.h"

namespace {

using libtest::kOutputExports;
using libtest::kWindow;

void EveryExportAnswers() {
    for (uint32_t v : {0u, 0x1E41u, 0xFFFFFFFFu})
        for (const auto& e : kOutputExports) EXPECT_EQ(e.call(v), v) << e.name;
    EXPECT_EQ(DllTest(), 12345678u);
    for (uint32_t reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(LibMain(nullptr, reason, nullptr), 1);
    EXPECT_EQ(Wep(0), 1u);
}

TEST(UnboundLib, NothingIsWrittenBeforeABlockIsBound) {
    {
        SCOPED_TRACE("before the first OutInit");
        EveryExportAnswers();
        // No window is bound: a repaint request would name the null window.
        EXPECT_TRUE(fake::platform.repaints.empty());
        EXPECT_TRUE(fake::platform.allocSizes.empty());
    }
    {
        SCOPED_TRACE("after a failed first allocation");
        fake::platform.failAlloc = true;
        OutDesc desc{nullptr, 0, libtest::kByte};
        EXPECT_EQ(OutInit(kWindow, &desc), 0u);
        EXPECT_EQ(fake::platform.allocSizes.size(), 1u);
        for (uint32_t mode : {libtest::kByte, libtest::kCell}) {
            desc.mode = mode;
            desc.length = 5;
            EveryExportAnswers();
            EXPECT_EQ(desc.data, nullptr);
            EXPECT_EQ(desc.length, 5u);
            EXPECT_EQ(desc.mode, mode);
        }
    }
    {
        SCOPED_TRACE("bound at last");
        fake::platform.failAlloc = false;
        OutDesc desc{nullptr, 0, libtest::kByte};
        OutInit(kWindow, &desc);
        ASSERT_NE(desc.data, nullptr);
        Say(0, "ok");
        EXPECT_EQ(desc.length, 2u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(desc.data), 2), "ok");
    }
}

}  // namespace

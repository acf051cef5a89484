#include "platform/core/ExportGuard.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// What a C caller sees: the entry point's failure value for any exception,
// the body's own result otherwise, and never an exception.
TEST(ExportGuard, NoExceptionLeavesAnEntryPoint) {
    EXPECT_EQ(kiv::GuardedCall("Ok", -1, [] { return 7; }), 7);
    EXPECT_EQ(kiv::GuardedCall("Std", -1, []() -> int { throw std::runtime_error("broken"); }), -1);
    EXPECT_EQ(kiv::GuardedCall("Alloc", 0, []() -> int { throw std::bad_alloc(); }), 0);
    EXPECT_EQ(kiv::GuardedCall("Other", 0, []() -> int { throw 42; }), 0);
    const char* text = "x";
    EXPECT_EQ(kiv::GuardedCall("Pointer", static_cast<const char*>(nullptr),
                               [&]() -> const char* { throw std::logic_error("no"); }),
              nullptr);
    EXPECT_EQ(kiv::GuardedCall("Pointer", static_cast<const char*>(nullptr), [&] { return text; }), text);
    bool ran = false;
    kiv::GuardedCall("Void", [&] {
        ran = true;
        throw std::runtime_error("late");
    });
    EXPECT_TRUE(ran);
    static_assert(noexcept(kiv::GuardedCall("Void", [] {})));
}

} // namespace

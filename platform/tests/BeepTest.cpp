// The beep hook.
#include <gtest/gtest.h>

#include "platform/Beep.h"

namespace vqplatform {
namespace {

TEST(Beep, GoesThroughTheHook) {
    int beeps = 0;
    const TBeepHook previous = SetBeepHook([&] { ++beeps; });
    Beep();
    Beep();
    EXPECT_EQ(beeps, 2);
    // Setting a hook returns the one it replaces, so restoring the previous hook hands back this
    // test's own, still callable.
    const TBeepHook mine = SetBeepHook(previous);
    ASSERT_TRUE(mine);
    mine();
    EXPECT_EQ(beeps, 3);
}

}  // namespace
}  // namespace vqplatform

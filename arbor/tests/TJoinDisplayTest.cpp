// The join display: progress asks the host's tick function; its answer is the
// abort value.
#include "arbor/TJoinDisplay.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace arbor::test {
namespace {

TEST(TJoinDisplay, ProgressSetsTheAbortValueFromTheTick) {
    TJoinDisplay quiet;
    EXPECT_EQ(100, quiet.ProgressStep());
    EXPECT_EQ(0, quiet.AbortValue());
    quiet.SetAbortValue(5);
    quiet.ShowProgress(100, 250);  // no tick function: never stopped
    EXPECT_EQ(0, quiet.AbortValue());

    std::vector<std::pair<int32_t, int32_t>> ticks;
    int32_t answer = 0;
    TJoinDisplay display([&](int32_t done, int32_t total) {
        ticks.emplace_back(done, total);
        return answer;
    });
    display.ShowProgress(100, 250);
    EXPECT_EQ(0, display.AbortValue());
    answer = 1;
    display.ShowProgress(200, 250);
    EXPECT_EQ(1, display.AbortValue());
    answer = 0;
    display.ShowProgress(250, 250);
    EXPECT_EQ(0, display.AbortValue());
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{100, 250}, {200, 250}, {250, 250}}), ticks);
    // The base display drops everything.
    TTreeDisplay base;
    base.ShowProgress(1, 2);
    EXPECT_EQ(0, base.AbortValue());
}

}  // namespace
}  // namespace arbor::test

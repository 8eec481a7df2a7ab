// The exercise run on small exercises written as game text, with a recording
// view and timers fired by hand: loading and start, the runner's walk, the
// pupil's moves, scoring and rating.
#include <gtest/gtest.h>

#include "school/core/tests/ExerciseRunKit.h"

using namespace vqschool;
using namespace vqschool::test;

namespace {

const std::string kBackRank = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

TEST(ExerciseRunTest, PracticeMateInOne) {
    RunRig rig(GameText("m1", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"));
    ASSERT_TRUE(rig.Start("m1"));
    EXPECT_EQ(rig.view.Rating, "ELO=1200");
    rig.Ticks();
    EXPECT_EQ(rig.view.Message, "Your move...");
    EXPECT_FALSE(rig.script.Enabled());
    EXPECT_TRUE(rig.time.Enabled());
    rig.Drop("d1", "d8");
    rig.Ticks();
    EXPECT_EQ(rig.run->Finished, 1);
    EXPECT_EQ(rig.run->Points, 10);
    EXPECT_EQ(rig.view.Message, "End of exercise");
    EXPECT_EQ(rig.view.BoardText(), "3R2k1/5ppp/8/8/8/8/5PPP/6K1");
}

}  // namespace

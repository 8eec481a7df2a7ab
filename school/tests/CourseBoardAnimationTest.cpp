// A course window's board takes the calibrated speed and the configured
// move time.
#include "school/CourseBoardAnimation.h"

#include <gtest/gtest.h>

#include "school/core/TCourseCfg.h"

namespace vqschool {

// Feeds the calibration a made-up clock that gains 20 at each reading, then checks the pause as
// speed over square size, 100000 / 40 = 2500, and the move time taken from the global CourseCfg.
TEST(CourseBoardAnimation, CalibrationAndMoveTime) {
    vqviews::TBoardGrid board;
    board.SetBmpSize(vqviews::bms40);
    ASSERT_EQ(board.PixSize(), 40);
    int calls = 0;
    CalibrateAnimationSpeed([&] { return (calls++) * 20LL; });
    ASSERT_EQ(AnimationSpeed, 100'000);
    CourseCfg = std::make_unique<TCourseCfg>();
    CourseCfg->MoveTime = 7;
    ApplyBoardAnimation(board);
    EXPECT_EQ(board.PauseLoopsPerPixel, 2'500);
    EXPECT_EQ(board.AnimationSpeed, 7);
    EXPECT_FALSE(board.MarkersEnabled());
    CourseCfg.reset();
    board.SetBmpSize(vqviews::bms80);
    // 40 / 80 is 0 in whole numbers, hence the floor of 1.
    AnimationSpeed = 40;
    ApplyBoardAnimation(board);
    EXPECT_EQ(board.PauseLoopsPerPixel, 1) << "at least 1";
    EXPECT_EQ(board.AnimationSpeed, 10);
}

}  // namespace vqschool

// The animation values a course window gives its board, from the start-up
// calibration and the course configuration.
#pragma once

#include "views/TBoardGrid.h"

namespace vqschool {

// Pause loops per pixel = AnimationSpeed div the board's square edge (at
// least 1), the animation time = CourseCfg's MoveTime (10 without a
// configuration), the board's markers disabled.
void ApplyBoardAnimation(vqviews::TBoardGrid& board);

}  // namespace vqschool

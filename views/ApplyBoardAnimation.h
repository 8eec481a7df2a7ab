// The animation values a course window gives its board: pause loops per
// pixel from the start-up calibration, the move's animation time as the
// pause of each step, and marker display off.
#pragma once

#include "views/TBoardGrid.h"

namespace vqviews {

// Pause loops per pixel = calibratedSpeed div the board's square edge, at
// least 1; AnimationSpeed = moveTime; markers-enabled cleared.
void ApplyBoardAnimation(TBoardGrid& board, int calibratedSpeed, int moveTime);

}  // namespace vqviews

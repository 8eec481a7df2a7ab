// Animation values of a course window's board.
#include "views/ApplyBoardAnimation.h"

#include <algorithm>

namespace vqviews {

void ApplyBoardAnimation(TBoardGrid& board, int calibratedSpeed, int moveTime) {
    board.PauseLoopsPerPixel = std::max(1, calibratedSpeed / std::max(1, board.PixSize()));
    board.AnimationSpeed = moveTime;
    board.SetMarkersEnabled(false);
}

}  // namespace vqviews

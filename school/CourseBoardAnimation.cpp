// The animation values of a course window's board.
#include "school/CourseBoardAnimation.h"

#include "school/core/TCourseCfg.h"
#include "views/ApplyBoardAnimation.h"

namespace vqschool {

void ApplyBoardAnimation(vqviews::TBoardGrid& board) {
    vqviews::ApplyBoardAnimation(board, AnimationSpeed, CourseCfg ? CourseCfg->MoveTime : 10);
}

}  // namespace vqschool

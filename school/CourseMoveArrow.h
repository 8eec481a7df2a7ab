// The course data module's side-to-move pictures on the Qt side: the arrow
// bitmap of a set for the side to move and the board's orientation, loaded
// from the program's resources. Every side-to-move picture is drawn through
// it.
#pragma once

#include <QPixmap>

namespace vqschool {

// TCourseData.LoadMoveArrow: the arrow of `set` (1 the course's arrows) for
// the side to move, White at the bottom or not, into `bitmap`.
void LoadMoveArrow(int set, bool whiteToMove, bool whiteAtBottom, QPixmap& bitmap);

}  // namespace vqschool

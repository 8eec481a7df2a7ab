// The side-to-move arrows from the resources.
#include "school/CourseMoveArrow.h"

#include "platform/TResourceStore.h"
#include "school/core/TCourseData.h"

namespace vqschool {

void LoadMoveArrow(int set, bool whiteToMove, bool whiteAtBottom, QPixmap& bitmap) {
    bitmap = QPixmap::fromImage(
        vqplatform::Resources().LoadImage(MoveArrowResource(set, whiteToMove, whiteAtBottom)));
}

}  // namespace vqschool

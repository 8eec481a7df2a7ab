// The look the course windows share: the main window publishes the
// background bitmaps of its tool bar, question panel and button panel here
// when it applies a skin, and the small dialogs copy them into their own
// skin panels and buttons before they show. A bitmap set ("Wood1_",
// "Marble2_" …) names the art's tile "<set>BACK", found ignoring case; a
// set missing from the art gives an empty background.
#pragma once

#include <string_view>

#include "platform/TBitmap.h"

namespace vqviews {
class TBgrPanel;
class TMyBitBtn;
}  // namespace vqviews

namespace vqschool {

struct TCourseSkin {
    vqplatform::TBitmap MainPanel;
    vqplatform::TBitmap QuestionPanel;
    vqplatform::TBitmap ButtonPanel;
};

TCourseSkin& CourseSkin();

// The tile of a bitmap set; empty for an empty or unknown set.
vqplatform::TBitmap SkinSetBackground(std::string_view set);

// The panel shows the bitmap as its background (none when it is empty).
void SetPanelSkin(vqviews::TBgrPanel& panel, const vqplatform::TBitmap& background);

}  // namespace vqschool

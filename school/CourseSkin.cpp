// The shared course skin and the bitmap sets of the art folder.
#include "school/CourseSkin.h"

#include <string>

#include "platform/TResourceStore.h"
#include "views/TBgrPanel.h"

namespace vqschool {

TCourseSkin& CourseSkin() {
    static TCourseSkin skin;
    return skin;
}

vqplatform::TBitmap SkinSetBackground(std::string_view set) {
    if (set.empty()) return {};
    return vqplatform::Resources().LoadBitmap(std::string(set) + "BACK");
}

void SetPanelSkin(vqviews::TBgrPanel& panel, const vqplatform::TBitmap& background) {
    panel.Background = background;
    panel.showBackground = !background.Empty();
    panel.Invalidate();
}

}  // namespace vqschool

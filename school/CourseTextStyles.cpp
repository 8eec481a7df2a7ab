// The styled-text fonts of the course views.
#include "school/CourseTextStyles.h"

#include <algorithm>
#include <cstdint>

#include "views/StyledTextRenderer.h"

namespace vqschool {

bool ApplyCourseTextStyles(const TCourseCfg& cfg) {
    if (!cfg.StylesLoaded) return false;
    vqviews::SetStyledTextBaseSize(static_cast<std::uint8_t>(std::clamp(cfg.DefaultSize, 1, 255)));
    return true;
}

}  // namespace vqschool

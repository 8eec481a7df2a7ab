// The styled-text fonts of the course views, from the course configuration.
#pragma once

#include "school/core/TCourseCfg.h"

namespace vqschool {

// Rebuilds the eleven styles' fonts with the configuration's DefaultSize as
// base size (clamped to 1..255) when its ChessStyle keys changed a style.
// Returns whether it rebuilt them.
bool ApplyCourseTextStyles(const TCourseCfg& cfg);

}  // namespace vqschool

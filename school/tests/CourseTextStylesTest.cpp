// The course configuration's styles reach the styled-text fonts.
#include "school/CourseTextStyles.h"

#include <gtest/gtest.h>

#include "base/TIniFile.h"
#include "chess/TextStyles.h"
#include "testing/TempFolder.h"
#include "views/StyledTextRenderer.h"

namespace vqschool {
namespace {

// Loads a configuration from text and applies its styles to the global fonts. A base size alone
// rebuilds nothing; one ChessStyle key rebuilds them all, style 8 with its own size 20 and style 1
// with the base 14.
TEST(CourseTextStyles, StyleKeysRebuildTheFontsWithTheBaseSize) {
    vqtesting::TempFolder folder{"vq-styles"};
    vqbase::TIniFile ini(folder / "none.ini");
    TCourseCfg cfg;
    ini.LoadFromText("[Fonts]\nDefaultSize=14\n");
    cfg.Load(ini);
    EXPECT_FALSE(ApplyCourseTextStyles(cfg)) << "no ChessStyle key: nothing to rebuild";

    ini.LoadFromText("[Fonts]\nDefaultSize=14\nChessStyle8=DejaVu Sans/20/B/255\n");
    cfg.Load(ini);
    ASSERT_TRUE(ApplyCourseTextStyles(cfg));
    EXPECT_TRUE(vqchess::StyleFontsBuilt);
    EXPECT_EQ(vqchess::StyleBaseSize, 14);
    EXPECT_EQ(vqchess::TextStyle(1).Size, 14) << "styles 1..7 follow the base size";
    EXPECT_EQ(vqchess::TextStyle(8).Size, 20);
    EXPECT_EQ(vqchess::TextStyle(8).FontName, "DejaVu Sans");
    EXPECT_GT(vqchess::StyleLineHeight, 0);

    // The fonts and base size are global, so they are put back for later tests.
    vqviews::SetStyledTextBaseSize(10);
    vqchess::ResetTextStyles();
}

}  // namespace
}  // namespace vqschool

// The string grid offscreen: header lists, the alignment and colour events,
// the raised-cell edge and text clipped to its cell; and a display style's
// font applied to a canvas.
#include "client/ui/TXStrGrid.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "client/ui/ApplyOptionsItemFont.h"
#include "platform/SystemColors.h"
#include "platform/TApplication.h"

namespace vqclient {
namespace {

using vqplatform::TColor;

// The first and last columns of the rectangle that hold a dark pixel (of
// the text); -1, -1 when none does.
std::pair<int, int> InkColumns(vqplatform::TBitmap& image, const vqplatform::TRect& r) {
    // All three channels must be low, so the yellow cell and the pale rims of smoothed letters do
    // not count as text.
    const auto dark = [](TColor c) {
        return vqplatform::RedOf(c) < 140 && vqplatform::GreenOf(c) < 140 && vqplatform::BlueOf(c) < 140;
    };
    int first = -1, last = -1;
    for (int x = r.Left; x < r.Right; ++x)
        for (int y = r.Top; y < r.Bottom; ++y)
            if (dark(image.Pixel(x, y))) {
                // The first dark pixel settles a column, so the inner loop stops there. Columns
                // come from left to right, which makes the latest one found the last.
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

class TXStrGridTest : public ::testing::Test {
protected:
    // Runs once, before the first grid of the suite is built.
    static void SetUpTestSuite() { vqplatform::EnsureApplication(); }
    void SetUp() override {
        // Three columns of 80 and four rows of 24 fill the 240 by 96 bounds exactly, so a repaint
        // shows every cell.
        grid_.SetColCount(3);
        grid_.SetRowCount(4);
        grid_.SetDefaultColWidth(80);
        grid_.SetDefaultRowHeight(24);
        grid_.SetBounds(0, 0, 240, 96);
    }
    TXStrGrid grid_;
};

TEST_F(TXStrGridTest, HeaderListsGoToTheFixedCells) {
    // Old texts in cells that the lists handle differently: HCol has no item for column 2, so that
    // cell must become empty, while row 3 gets "third". The fourth row item has no row and is
    // dropped.
    grid_.SetCell(2, 0, "old");
    grid_.SetCell(0, 3, "old");
    grid_.SetHCol({"Name", "Score"});
    grid_.SetHRow({"first", "second", "third", "past the rows"});
    const std::vector<std::vector<std::string>> expected = {
        {"Name", "Score", ""}, {"first", "", ""}, {"second", "", ""}, {"third", "", ""}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(grid_.Cell(c, r), expected[r][c]) << c << "," << r;
    grid_.SetHRow({"only"});
    // A shorter list clears the cells beyond its end, while the corner keeps the item from HCol.
    EXPECT_EQ(grid_.Cell(0, 2), "");
    EXPECT_EQ(grid_.Cell(0, 0), "Name");
}

TEST_F(TXStrGridTest, AlignmentEventAndClipping) {
    // The same short text three times, so that only the alignment can move it.
    grid_.SetCell(1, 1, "ab");
    grid_.SetCell(1, 2, "ab");
    grid_.SetCell(1, 3, "ab");
    grid_.SetCell(2, 1, "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    // The alignment arrives with the grid's own value, so row 1, which the handler leaves alone,
    // stays left-aligned. Note that events take the row before the column, while SetCell takes the
    // column first.
    grid_.OnGetAlignment = [](TXStrGrid&, int row, int col, TAlignment& a) {
        if (col == 1 && row == 2) a = TAlignment::taRightJustify;
        if (col == 1 && row == 3) a = TAlignment::taCenter;
    };
    std::vector<std::pair<int, int>> colored;
    grid_.OnGetCellColor = [&](TXStrGrid&, int row, int col, std::uint8_t state, vqplatform::TBrush& brush,
                               vqplatform::TFont&) {
        colored.emplace_back(col, row);
        EXPECT_EQ((state & gdFixed) != 0, col == 0 || row == 0) << col << "," << row;
        if (col == 2 && row == 3) brush.Color = vqplatform::clYellow;
    };
    grid_.Repaint();
    // 3 × 4 cells, each asked for its colour once in a repaint.
    EXPECT_EQ(colored.size(), 12u);
    const auto left = InkColumns(grid_.Screen(), grid_.CellRect(1, 1));
    const auto right = InkColumns(grid_.Screen(), grid_.CellRect(1, 2));
    const auto centre = InkColumns(grid_.Screen(), grid_.CellRect(1, 3));
    const vqplatform::TRect cell = grid_.CellRect(1, 1);
    // Text starts 2 pixels inside the cell; the range up to 6 allows for the blank space at the
    // side of a letter.
    EXPECT_GE(left.first, cell.Left + 2);
    EXPECT_LT(left.first, cell.Left + 6);
    // The text box ends 2 pixels before the cell's right side, which itself lies outside the cell,
    // so the last possible column is Right - 3.
    EXPECT_LE(right.second, cell.Right - 3);
    EXPECT_GT(right.second, cell.Right - 8);
    EXPECT_NEAR((centre.first + centre.second) / 2.0, (cell.Left + cell.Right) / 2.0, 3.0);
    // The long text stays inside its cell, 2 pixels short of its edge.
    const vqplatform::TRect last = grid_.CellRect(2, 1);
    EXPECT_LE(InkColumns(grid_.Screen(), last).second, last.Right - 3);
    // The pixel shows that the colour set by the event is the one the cell is filled with.
    EXPECT_EQ(grid_.Screen().Pixel(grid_.CellRect(2, 3).Left + 5, grid_.CellRect(2, 3).Top + 5),
              vqplatform::clYellow);
    // One pixel in from the corner lies within the 2 pixel margin, so no letter can cover it.
    EXPECT_EQ(grid_.Screen().Pixel(cell.Left + 1, cell.Top + 1), vqplatform::SystemColor(5));
    EXPECT_EQ(grid_.Screen().Pixel(1, 1), vqplatform::clBtnFace);
    // The picture is saved only when the variable names a folder; no check depends on it.
    if (const char* dir = std::getenv("VQ_RENDER_DIR"))
        grid_.Screen().SaveToFile(QString(dir) + "/xstrgrid.png");
}

TEST_F(TXStrGridTest, FigurineFontDrawsGlyphs) {
    // Code 164 is a knight in the figurine font and a currency sign in the
    // code page: the two cells differ, and the glyph is centred.
    grid_.SetCell(1, 1, "\xA4");
    grid_.SetCell(1, 2, "\xA4");
    grid_.Alignment = TAlignment::taCenter;
    // The font is chosen by row alone, so the cells compared below differ in nothing else. The
    // white ground keeps the fill from counting as dark.
    grid_.OnGetCellColor = [](TXStrGrid&, int row, int, std::uint8_t, vqplatform::TBrush& brush,
                              vqplatform::TFont& font) {
        brush.Color = vqplatform::clWhite;
        font.Name = row == 1 ? "VQ Chess" : "MS Sans Serif";
        font.Size = 12;
    };
    grid_.Repaint();
    const vqplatform::TRect a = grid_.CellRect(1, 1), b = grid_.CellRect(1, 2);
    const auto ink = InkColumns(grid_.Screen(), a);
    // -1 would mean that nothing was drawn, and the middle worked out next would mean nothing.
    ASSERT_GE(ink.first, 0);
    EXPECT_NEAR((ink.first + ink.second) / 2.0, (a.Left + a.Right) / 2.0, 3.0);
    // Compares the two cells pixel by pixel at equal offsets; each difference adds 1. More than
    // ten are asked for, so a few stray pixels do not pass as another glyph.
    int differ = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            differ +=
                grid_.Screen().Pixel(a.Left + x, a.Top + y) != grid_.Screen().Pixel(b.Left + x, b.Top + y);
    EXPECT_GT(differ, 10);
}

TEST_F(TXStrGridTest, RaisedEdgeInHighlightText) {
    const TColor edge = vqplatform::SystemColor(14);
    grid_.OnGetCellColor = [](TXStrGrid&, int, int, std::uint8_t, vqplatform::TBrush& brush,
                              vqplatform::TFont&) {
        brush.Color = vqplatform::clNavy;  // unlike the edge colour
    };
    struct Case {
        const char* Name;
        bool Grid3D, Vert, Horz, Edge;
    };
    // Each of the last three cases turns off one condition, since the edge needs all three
    // together.
    const Case cases[] = {{"3-D", true, true, true, true},
                          {"no 3-D", false, true, true, false},
                          {"no vertical lines", true, false, true, false},
                          {"no horizontal lines", true, true, false, false}};
    for (const Case& c : cases) {
        grid_.Grid3D = c.Grid3D;
        grid_.VertLines = c.Vert;
        grid_.HorzLines = c.Horz;
        grid_.Repaint();
        const vqplatform::TRect r = grid_.CellRect(1, 2);
        vqplatform::TBitmap& s = grid_.Screen();
        // Tests both ways: the corner and the far ends of the top and left lines have the edge
        // colour when it is expected, and must not have it otherwise.
        EXPECT_EQ(s.Pixel(r.Left, r.Top) == edge, c.Edge) << c.Name;
        EXPECT_EQ(s.Pixel(r.Right - 1, r.Top) == edge, c.Edge) << c.Name;
        EXPECT_EQ(s.Pixel(r.Left, r.Bottom - 2) == edge, c.Edge) << c.Name;
        // The bottom row and the right side below the top line keep the fill in every case, so the
        // edge is no full frame.
        EXPECT_EQ(s.Pixel(r.Left, r.Bottom - 1), vqplatform::clNavy) << c.Name;
        EXPECT_EQ(s.Pixel(r.Right - 1, r.Top + 1), vqplatform::clNavy) << c.Name;
    }
}

TEST(ApplyOptionsItemFont, ChangesTheFontOnce) {
    vqplatform::EnsureApplication();
    vqplatform::TBitmap bitmap(10, 10);
    vqplatform::TCanvas& canvas = bitmap.Canvas();
    const auto styles = BuildDefaultStyles();
    const TOptionsItem& style = *styles->FindByName("1-st level variation");
    EXPECT_TRUE(ApplyOptionsItemFont(style, canvas, true));
    // The font already equals the style after the first call, so the second reports no change.
    EXPECT_FALSE(ApplyOptionsItemFont(style, canvas, true));
    EXPECT_EQ(canvas.Font.Name, "VQ Chess");
    EXPECT_EQ(canvas.Font.Size, 12);
    EXPECT_FALSE(canvas.Font.Bold);
    // A colour reference holds red in its lowest byte, so 0x000080 is a dark red and not navy.
    EXPECT_EQ(canvas.Font.Color, vqplatform::clMaroon);  // 0x000080
    // Without the colour the text colour stays.
    const TOptionsItem& bold = *styles->FindByName("highlight text 1");
    // True although the colour is left out, because other font fields change; the maroon set by
    // the first call remains.
    EXPECT_TRUE(ApplyOptionsItemFont(bold, canvas, false));
    EXPECT_TRUE(canvas.Font.Bold);
    EXPECT_EQ(canvas.Font.Color, vqplatform::clMaroon);
}

}  // namespace
}  // namespace vqclient

// The grid control (cells, border, mouse to cell, one cell repainted),
// hatched brushes, font heights in pixels, and the move handler of controls.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/TBitmap.h"
#include "platform/TCustomGrid.h"

namespace vqplatform {
namespace {

// Logs the cells in the order they are drawn and gives each a colour made from its column and row,
// so a pixel tells which cell painted it: (2, 1) becomes 20, 10, 0.
class TCellGrid : public TCustomGrid {
public:
    std::vector<std::string> Cells;
    int Moves = 0;

protected:
    void DrawCell(int col, int row, const TRect& rect) override {
        Cells.push_back(std::to_string(col) + "," + std::to_string(row));
        Canvas().Brush = TBrush{MakeColor(10 * col, 10 * row, 0), TBrushStyle::bsSolid};
        Canvas().FillRect(rect);
    }
    void Moved() override { ++Moves; }
};

TEST(CustomGrid, CellsBorderAndMouse) {
    TCellGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.SetDefaultColWidth(10);
    grid.SetDefaultRowHeight(20);
    grid.SetBorderStyle(TBorderStyle::bsSingle);
    EXPECT_EQ(grid.BorderWidth(), 2);
    // Exactly the cells and the border on both sides: 3 * 10 + 2 * 2 = 34 wide and 2 * 20 + 2 * 2
    // = 44 high.
    grid.SetBounds(0, 0, 34, 44);
    grid.Repaint();
    EXPECT_EQ(grid.Cells.size(), 6u);
    // Cell (2, 1) starts at 2 + 2 * 10 = 22 across and 2 + 20 = 22 down.
    EXPECT_EQ(grid.CellRect(2, 1), Bounds(22, 22, 10, 20));
    EXPECT_EQ(grid.Screen().Pixel(23, 23), MakeColor(20, 10, 0));
    EXPECT_EQ(grid.Screen().Pixel(0, 0), clGray) << "the outer edge";
    struct Case {
        int x, y, col, row;
        bool inside;
    };
    // The points lie on both sides of the edges: x = 31 is the last pixel of column 2 and 32 is
    // border, y = 41 is the last of row 1 and 42 is border.
    const Case cases[] = {{2, 2, 0, 0, true},     {31, 41, 2, 1, true},   {1, 5, -1, -1, false},
                          {32, 5, -1, -1, false}, {5, 42, -1, -1, false}, {-3, -3, -1, -1, false}};
    for (const Case& c : cases) {
        // Starting from 7 shows that a miss writes -1 to both results and does not leave them as
        // they were.
        int col = 7;
        int row = 7;
        EXPECT_EQ(grid.MouseToCell(c.x, c.y, col, row), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(col, c.col) << c.x << "," << c.y;
        EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
    grid.Cells.clear();
    grid.RepaintCell(1, 0);
    EXPECT_EQ(grid.Cells, std::vector<std::string>{"1,0"});

    grid.SetSizeLimits(10, 20, 300, 400);
    EXPECT_EQ(grid.Widget()->minimumSize(), QSize(10, 20));
    EXPECT_EQ(grid.Widget()->maximumSize(), QSize(300, 400));
    // The first placing at 0, 0 and this repeat change no position, so Moved has not run; the
    // shift to x = 5 runs it once.
    grid.SetBounds(0, 0, 34, 44);
    EXPECT_EQ(grid.Moves, 0);
    grid.SetBounds(5, 0, 34, 44);
    EXPECT_EQ(grid.Moves, 1);
}

TEST(CustomGrid, ColumnOfItsOwnWidth) {
    TCellGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.SetDefaultColWidth(10);
    grid.SetDefaultRowHeight(20);
    grid.SetColWidth(0, 30);
    // There is no border here, so row 1 starts at y = 20. Column 2 starts at 30 + 10 = 40 and ends
    // before 50.
    EXPECT_EQ(grid.CellRect(0, 1), Bounds(0, 20, 30, 20));
    EXPECT_EQ(grid.CellRect(2, 0), Bounds(40, 0, 10, 20));
    const struct {
        int x, col;
        bool inside;
    } cases[] = {{0, 0, true}, {29, 0, true}, {30, 1, true}, {39, 1, true}, {49, 2, true}, {50, -1, false}};
    for (const auto& c : cases) {
        int col = 7, row = 7;
        EXPECT_EQ(grid.MouseToCell(c.x, 5, col, row), c.inside) << c.x;
        EXPECT_EQ(col, c.col) << c.x;
    }
    // A width of 0 drops the column's own width, and column 2 moves back to 2 * 10 = 20.
    grid.SetColWidth(0, 0);
    EXPECT_EQ(grid.CellRect(2, 0), Bounds(20, 0, 10, 20)) << "the default again";
}

TEST(CustomGrid, HatchedBrushAndFontHeight) {
    TBitmap b(16, 16);
    b.Canvas().Brush = TBrush{clBlack, TBrushStyle::bsSolid};
    b.Canvas().FillRect(Bounds(0, 0, 16, 16));
    // The hatch goes over solid black, so the pixels between its lines must stay black. That the
    // two counts add up to 256 means that no blended colour appears.
    b.Canvas().Brush = TBrush{clRed, TBrushStyle::bsBDiagonal};
    b.Canvas().FillRect(Bounds(0, 0, 16, 16));
    int red = 0;
    int black = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            red += b.Pixel(x, y) == clRed;
            black += b.Pixel(x, y) == clBlack;
        }
    EXPECT_EQ(red + black, 256);
    EXPECT_GT(red, 16);
    EXPECT_GT(black, 128);
    // One line in each 8 × 8 tile that rises to the right.
    int rising = 0;
    // Rows 7 and 8 meet at a tile's edge. As y grows downwards, a red pixel at x - 1 in row 8
    // followed by one at x in row 7 is a step up to the right.
    for (int x = 1; x < 16; ++x) rising += b.Pixel(x, 7) == clRed && b.Pixel(x - 1, 8) == clRed;
    int falling = 0;
    for (int x = 1; x < 16; ++x) falling += b.Pixel(x, 8) == clRed && b.Pixel(x - 1, 7) == clRed;
    EXPECT_GT(rising, falling);

    TFont f;
    f.Size = 12;
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels. A Height that is set wins over
    // the Size.
    EXPECT_EQ(FontPixelSize(f), 16);
    f.Height = 28;
    EXPECT_EQ(FontPixelSize(f), 28);
}

}  // namespace
}  // namespace vqplatform

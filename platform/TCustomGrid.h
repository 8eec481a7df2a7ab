// A grid control of cells: column and row counts, the cell size (one
// column may be given a width of its own), an
// optional single border of the 3-D edge width, cell painting through the
// virtual DrawCell into the back buffer, and the cell under a client pixel.
// Size limits, resizes and moves of the control reach the virtual handlers
// of TControl; the grid itself only paints its border and its cells.
#pragma once

#include <vector>

#include "platform/TControl.h"

namespace vqplatform {

enum class TBorderStyle : std::uint8_t { bsNone, bsSingle };

class TCustomGrid : public TControl {
public:
    TCustomGrid() = default;

    int ColCount() const { return cols_; }
    int RowCount() const { return rows_; }
    void SetColCount(int n);
    void SetRowCount(int n);
    int DefaultColWidth() const { return colWidth_; }
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultColWidth(int w);
    void SetDefaultRowHeight(int h);
    // The width of one column (0: the default width again).
    int ColWidth(int col) const;
    void SetColWidth(int col, int w);

    TBorderStyle BorderStyle() const { return border_; }
    virtual void SetBorderStyle(TBorderStyle style);
    // The width of the border on each side: the 3-D edge when single.
    int BorderWidth() const;

    // The cell's rectangle in client pixels.
    TRect CellRect(int col, int row) const;
    // False (and -1, -1) outside the cells.
    bool MouseToCell(int x, int y, int& col, int& row) const;
    // Paints one cell into the back buffer now and shows it.
    void RepaintCell(int col, int row);

    // The smallest and largest size the control may be given (0: no limit).
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);

protected:
    virtual void DrawCell(int col, int row, const TRect& rect) = 0;
    void Paint() override;
    // The widget shows the back buffer again.
    void ShowBuffer();

private:
    int cols_ = 5;
    int rows_ = 5;
    int colWidth_ = 64;
    int rowHeight_ = 24;
    std::vector<int> colWidths_;  // 0: the default width
    TBorderStyle border_ = TBorderStyle::bsNone;
};

}  // namespace vqplatform

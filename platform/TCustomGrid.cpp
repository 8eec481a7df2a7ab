// The grid control's cells, border and mouse mapping.
#include "platform/TCustomGrid.h"

#include <QWidget>

#include "platform/Graphics.h"
#include "platform/SystemMetrics.h"

namespace vqplatform {

// Lays out cells from the counts, the column widths and one row height, and maps between cells and
// client pixels. CellRect adds up the columns from the left border and MouseToCell walks the same
// sums, so drawing and hit testing agree. Paint draws the border and passes each cell's rectangle
// to DrawCell; RepaintCell does the same for one cell.
void TCustomGrid::SetColCount(int n) {
    cols_ = n > 0 ? n : 0;
    Invalidate();
}

void TCustomGrid::SetRowCount(int n) {
    rows_ = n > 0 ? n : 0;
    Invalidate();
}

void TCustomGrid::SetDefaultColWidth(int w) {
    colWidth_ = w > 0 ? w : 0;
    Invalidate();
}

int TCustomGrid::ColWidth(int col) const {
    if (col >= 0 && static_cast<std::size_t>(col) < colWidths_.size() &&
        colWidths_[static_cast<std::size_t>(col)] > 0)
        return colWidths_[static_cast<std::size_t>(col)];
    return colWidth_;
}

void TCustomGrid::SetColWidth(int col, int w) {
    if (col < 0) return;
    // The gap is filled with 0, which ColWidth reads as the default: SetColWidth(2, 100) on an
    // empty vector gives {0, 0, 100}, and columns 0 and 1 keep the default width.
    if (static_cast<std::size_t>(col) >= colWidths_.size())
        colWidths_.resize(static_cast<std::size_t>(col) + 1);
    colWidths_[static_cast<std::size_t>(col)] = w > 0 ? w : 0;
    Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int h) {
    rowHeight_ = h > 0 ? h : 0;
    Invalidate();
}

void TCustomGrid::SetBorderStyle(TBorderStyle style) {
    border_ = style;
    Invalidate();
}

int TCustomGrid::BorderWidth() const {
    return border_ == TBorderStyle::bsSingle ? GetSystemMetrics(TSystemMetric::smCxEdge) : 0;
}

// With the default sizes and no border, cell (2, 1) starts at 64 + 64 = 128 across and 24 down.
// The indexes are not checked against the counts.
TRect TCustomGrid::CellRect(int col, int row) const {
    int left = BorderWidth();
    for (int c = 0; c < col; ++c) left += ColWidth(c);
    return Bounds(left, BorderWidth() + row * rowHeight_, ColWidth(col), rowHeight_);
}

bool TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
    col = -1;
    row = -1;
    const int b = BorderWidth();
    // Keeps the division below from a zero height, and from a negative offset that would round to
    // row 0, as -5 / 24 does.
    if (rowHeight_ <= 0 || x < b || y < b) return false;
    int c = 0;
    for (int left = b; c < cols_; ++c) {
        left += ColWidth(c);
        // The right edge belongs to the next column: with widths of 64 and no border, x = 64 is in
        // column 1. Past the last column c ends at cols_.
        if (x < left) break;
    }
    const int r = (y - b) / rowHeight_;
    if (c >= cols_ || r >= rows_) return false;
    col = c;
    row = r;
    return true;
}

// Does not set invalid_, so on a control that is otherwise valid the next paint event copies the
// buffer without a full Paint.
void TCustomGrid::RepaintCell(int col, int row) {
    if (Screen().Empty()) return;
    DrawCell(col, row, CellRect(col, row));
    ShowBuffer();
}

void TCustomGrid::ShowBuffer() {
    if (Widget() != nullptr) Widget()->update();
}

void TCustomGrid::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
    QWidget* w = Widget();
    if (w == nullptr) return;
    w->setMinimumSize(minWidth, minHeight);
    // Qt has no zero for "unlimited", so its largest widget size stands in.
    w->setMaximumSize(maxWidth > 0 ? maxWidth : QWIDGETSIZE_MAX, maxHeight > 0 ? maxHeight : QWIDGETSIZE_MAX);
}

void TCustomGrid::Paint() {
    TCanvas& c = Canvas();
    const int b = BorderWidth();
    if (b > 0) {
        // A sunken edge: grey and black above and left, white and silver below and right.
        const int w = Width();
        const int h = Height();
        const TColor outer[2] = {clGray, clWhite};
        const TColor inner[2] = {clBlack, clSilver};
        for (int i = 0; i < b; ++i) {
            const TColor* colors = i == 0 ? outer : inner;
            c.Pen = TPen{colors[0], 1, TPenStyle::psSolid, TPenMode::pmCopy};
            c.MoveTo(i, h - 1 - i);
            c.LineTo(i, i);
            c.LineTo(w - 1 - i, i);
            c.Pen.Color = colors[1];
            c.MoveTo(w - 1 - i, i);
            c.LineTo(w - 1 - i, h - 1 - i);
            c.LineTo(i, h - 1 - i);
        }
    }
    for (int r = 0; r < rows_; ++r)
        for (int col = 0; col < cols_; ++col) DrawCell(col, r, CellRect(col, r));
}

}  // namespace vqplatform

// The theme bars.
#include "school/TUserStatThemes.h"

#include "school/core/TContentsModel.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

using namespace vqplatform;

namespace {

// The longest head of the text that fits in `width` pixels.
std::string Fitted(const TCanvas& canvas, const std::string& text, int width) {
    // Cuts from the end one char at a time and measures again after each cut; the result is empty
    // when not even the first char fits.
    std::string s = text;
    while (!s.empty() && canvas.TextWidth(s) > width) s.pop_back();
    return s;
}

}  // namespace

TUserStatThemes::TUserStatThemes() = default;

// The theme count is taken once here, so a tree whose top-level nodes change later has to be
// attached again. Both objects must outlive their use in painting. A null tree gives no rows.
void TUserStatThemes::Attach(const TContentsModel* tree, TCourseUser* pupil) {
    tree_ = tree;
    pupil_ = pupil;
    themeCount_ = tree != nullptr ? static_cast<int>(tree->TopNodes().size()) : 0;
    Invalidate();
}

void TUserStatThemes::SetBackground(const TBitmap& bitmap) {
    background_ = bitmap;
    Invalidate();
}

void TUserStatThemes::SetFirstVisible(std::int16_t first) {
    firstVisible_ = first;
    Invalidate();
}

// At height 300, 10 themes get 30 pixels each and all are shown; 20 themes would get 15, so 300 /
// 25 = 12 rows are shown. A control lower than 25 pixels shows none. The zero test also guards the
// division.
int TUserStatThemes::VisibleRows() const {
    if (themeCount_ == 0) return 0;
    if (Height() / themeCount_ > 24) return themeCount_;
    return Height() / kMinRowHeight;
}

// Rounds down: height 310 with 12 rows gives 25, and the 10 pixels left over stay at the bottom.
int TUserStatThemes::RowHeight() const {
    const int rows = VisibleRows();
    return rows > 0 ? Height() / rows : 0;
}

void TUserStatThemes::PaintOn(TCanvas& canvas) {
    // The loops step by the bitmap's own size, and a step of zero would never end, hence the test.
    if (!background_.Empty())
        for (int y = 0; y < Height(); y += background_.Height())
            for (int x = 0; x < Width(); x += background_.Width()) canvas.Draw(x, y, background_);
    const int rows = VisibleRows();
    if (tree_ == nullptr || pupil_ == nullptr || rows == 0) return;
    const int rowHeight = RowHeight();
    // The left two thirds hold the name and the grey bar, the rest the percent and the green bar.
    const int w = Width() * 2 / 3;
    canvas.Font.Size = 8;
    canvas.Font.Bold = canvas.Font.Italic = canvas.Font.Underline = canvas.Font.StrikeOut = false;
    canvas.Font.Color = clBlack;
    for (int r = 0; r < rows; ++r) {
        const int theme = firstVisible_ + r;
        // Themes count from 1. With 20 themes, 12 rows and first theme 15, the rows end after
        // theme 20 and the remaining six show background.
        if (theme < 1 || theme > themeCount_) break;
        const TContentsNode* node = tree_->TopNodes()[static_cast<std::size_t>(theme - 1)].get();
        // A theme without statistics gets a default record, so its row is still drawn.
        const TThemeStatistics s = tree_->NodeStatistics(*pupil_, node).value_or(TThemeStatistics{});
        const int top = r * rowHeight;
        const int h = canvas.TextHeight(node->Text);
        // Clear while text is drawn, so the background shows between the letters; the bars below
        // need it solid again.
        canvas.Brush.Style = TBrushStyle::bsClear;
        canvas.TextOut(1, top, Fitted(canvas, node->Text, w - 1));
        canvas.TextOut(w, top, std::to_string(s.Percent) + "%");
        const int y = top + h;
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.Brush.Color = clGray;
        canvas.FillRect({1, y, w, y + kBarThickness});
        if (s.Worked > 0) {
            canvas.Brush.Color = clNavy;
            // Multiplies before dividing to keep the integer share: 5 of 20 worked with w = 200
            // ends at x = 50.
            canvas.FillRect({1, y, s.Worked * w / s.Count, y + kBarThickness});
            canvas.Brush.Color = clGreen;
            // Scaled to the space right of w: width 300 and 75 percent end at 200 + 75 * 99 / 100
            // = 274.
            canvas.FillRect({w, y - 2, w + s.Percent * (Width() - 1 - w) / 100, y + 9});
        }
    }
}

}  // namespace vqschool

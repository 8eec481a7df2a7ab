// The board panel and the diagram painter.
#include "views/TBoardPanel.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <string>

#include "views/TBoardGrid.h"

namespace vqviews {

using namespace vqplatform;

namespace {

// Codes handed to SetCursor. The default also serves as the answer for a point outside the grip
// zones, which MouseDown tests before it starts a drag.
constexpr int kCursorDefault = 0;
constexpr int kCursorSizeNS = -7;
constexpr int kCursorSizeNWSE = -8;
constexpr int kCursorSizeWE = -9;

}  // namespace

TBoardPanel::TBoardPanel() {
    BorderWidth = 0;
    BevelWidth = 1;
    BevelInner = TBevelCut::bvNone;
    BevelOuter = TBevelCut::bvRaised;
}

// Another panel's SetBoard may have taken over the board's link since, so it is cleared only while
// it still names this panel.
TBoardPanel::~TBoardPanel() {
    if (board_ != nullptr && board_->Panel == this) board_->Panel = nullptr;
}

// Passing null detaches the board. The old board's link is dropped before the new one is stored,
// and the closing Realign fits the panel around the new board, or returns at once when there is
// none.
void TBoardPanel::SetBoard(TBoardGrid* board) {
    if (board_ != nullptr && board_ != board && board_->Panel == this) board_->Panel = nullptr;
    board_ = board;
    if (board_ != nullptr) {
        board_->Panel = this;
        board_->SetParent(this);
    }
    Realign();
}

// The bevel goes together with the state: psNone paints none, and Layout leaves its width out of
// the size in that state, so the panel has to be realigned after the change.
void TBoardPanel::SetPanelState(TBoardPanelState state) {
    state_ = state;
    BevelOuter = state == psNone ? TBevelCut::bvNone : TBevelCut::bvRaised;
    Realign();
}

// Switching centring off leaves the panel where it stands; only switching it on moves it.
void TBoardPanel::SetParentCenterV(bool on) {
    centerV_ = on;
    if (on) Realign();
}

void TBoardPanel::SetParentCenterH(bool on) {
    centerH_ = on;
    if (on) Realign();
}

void TBoardPanel::SetResizable(bool on) {
    if (on == resizable_) return;
    resizable_ = on;
    Invalidate();
}

void TBoardPanel::SetParentControl(TControl* parent) {
    parent_ = parent;
    SetParent(parent);
}

void TBoardPanel::SetCoordinateFont(TCanvas& canvas, int sizeIndex) const {
    // Starting from a fresh font keeps attributes set by earlier drawing, such as the colour, out
    // of the measuring and painting.
    canvas.Font = TFont{};
    canvas.Font.Name = "Arial";
    canvas.Font.Bold = true;
    canvas.Font.Size =
        kCoordinateFontSizes[static_cast<std::size_t>(std::clamp(sizeIndex, 0, kBoardSizeCount - 1))];
}

// Needs a board. Besides returning the geometry it leaves traces of the size asked for: the canvas
// font and, with coordinates on, margin_. Example with coordinates, 8 × 8 squares of 40 pixels,
// bordered board, bevel 1, border 0, margin 14 and no frame: 324 + 2 + 28 gives a panel of 354,
// with the board at offset 15.
TBoardPanelLayout TBoardPanel::Layout(int sizeIndex) {
    int w = 0;
    int h = 0;
    BoardPixelSize(board_->Position(), sizeIndex, board_->BorderStyle() == TBorderStyle::bsSingle, w, h);
    w += 2 * BevelWidth;
    h += 2 * BevelWidth;
    SetCoordinateFont(Canvas(), sizeIndex);
    QPoint offset(0, 0);
    switch (state_) {
        // Takes back the bevel added above, so the panel is as large as the board and the offset
        // stays 0.
        case psNone:
            w -= 2 * BevelWidth;
            h -= 2 * BevelWidth;
            break;
        case psBorder:
            w += 2 * BorderWidth;
            h += 2 * BorderWidth;
            offset = QPoint(BorderWidth + BevelWidth, BorderWidth + BevelWidth);
            break;
        case psCoordinate:
            // One margin is used on all four sides, wide enough for the widest letter and the
            // digit height, so the board stays in the middle of the panel.
            margin_ = std::max(Canvas().TextWidth("W"), Canvas().TextHeight("1"));
            w += 2 * BorderWidth + 2 * margin_;
            h += 2 * BorderWidth + 2 * margin_;
            offset = QPoint(BorderWidth + BevelWidth + margin_, BorderWidth + BevelWidth + margin_);
            break;
    }
    // The frame enters the size here but not the offset; Realign adds it to the offset itself.
    w += 2 * FrameWidth();
    h += 2 * FrameWidth();
    return {offset, QSize(w, h)};
}

void TBoardPanel::Realign() {
    if (board_ == nullptr) return;
    const TBoardPanelLayout layout = Layout(board_->BmpSize());
    // The panel decides the board's place, so the board's own centring must be off before its
    // bounds are set.
    board_->SetCenterInParent(false);
    board_->SetBounds(layout.BoardOffset.x() + FrameWidth(), layout.BoardOffset.y() + FrameWidth(),
                      board_->Width(), board_->Height());
    int left = Left();
    int top = Top();
    const int w = layout.PanelSize.width();
    const int h = layout.PanelSize.height();
    if (parent_ != nullptr) {
        // The parent only grows, never shrinks, and does so before the centring below, which reads
        // its new size. A parent 500 wide then puts a panel of 354 at left 73.
        if (parent_->Width() < w || parent_->Height() < h)
            parent_->SetBounds(parent_->Left(), parent_->Top(), std::max(parent_->Width(), w),
                               std::max(parent_->Height(), h));
        if (centerH_) left = std::max(0, (parent_->Width() - w) / 2);
        if (centerV_) top = std::max(0, (parent_->Height() - h) / 2);
    }
    SetBounds(left, top, w, h);
}

void TBoardPanel::PaintOn(TCanvas& canvas) {
    PaintPanel(canvas);
    if (board_ == nullptr) return;
    const int f = FrameWidth();
    const int w = Width() - 2 * f;
    const int h = Height() - 2 * f;
    const bool wood = board_->BGType() == bbgWood;
    if (state_ != psNone && (wood || board_->BGType() == bbgMarble)) {
        const TBitmap& tile = BitmapCache().Texture(wood ? 0 : 3);
        // An empty tile has no extent to step by, and the tiling loops below would not advance.
        if (!tile.Empty() && w > 1 && h > 1) {
            // Tiling goes into a bitmap of the inner size first, so tiles that run over its edge
            // are cut off there.
            TBitmap area(w, h);
            for (int y = 0; y < h; y += tile.Height())
                for (int x = 0; x < w; x += tile.Width()) area.Canvas().Draw(x, y, tile);
            canvas.CopyRect(TRect{f, f, f + w - 1, f + h - 1}, area, TRect{0, 0, w - 1, h - 1});
        }
    }
    // The border's share on one side: half of the 4 pixels that BoardPixelSize adds.
    const int bordered = board_->BorderStyle() == TBorderStyle::bsSingle ? 2 : 0;
    if (state_ == psCoordinate) {
        SetCoordinateFont(canvas, board_->BmpSize());
        canvas.Font.Color = wood ? clCaptionText : clBtnText;
        canvas.Brush.Style = TBrushStyle::bsClear;
        const int pix = board_->PixSize();
        const int cols = board_->Position().Width();
        const int rows = board_->Position().Height();
        const int left = board_->Left();
        const int top = board_->Top();
        for (int c = 0; c < cols; ++c) {
            // On an inverted board with 8 columns the first letter is h and the last a.
            const char letter = static_cast<char>(board_->Inverted() ? 'a' + cols - 1 - c : 'a' + c);
            const std::string s(1, letter);
            const int cx = left + pix / 2 + bordered + c * pix;
            canvas.TextOut(cx - canvas.TextWidth(s) / 2, top + board_->Height() + BorderWidth / 2, s);
        }
        const int digitX = (margin_ - canvas.TextWidth("1")) / 2 + BevelWidth + BorderWidth / 2 + f;
        // Digits run upwards from the board's bottom edge: n = 0 is the lowest row, labelled 1, or
        // 8 when an 8-row board is inverted.
        for (int n = 0; n < rows; ++n) {
            const std::string s = board_->Inverted() ? std::to_string(rows - n) : std::to_string(n + 1);
            const int cy = top + board_->Height() - pix / 2 - bordered - n * pix;
            canvas.TextOut(digitX, cy - canvas.TextHeight(s) / 2, s);
        }
    }
    if (resizable_) {
        const int r = Width() - BevelWidth - BorderWidth - f;
        const int b = Height() - BevelWidth - BorderWidth - f;
        const int x0 = r - 12;
        const int y0 = b - 12;
        canvas.Pen.Style = TPenStyle::psSolid;
        canvas.Pen.Mode = TPenMode::pmCopy;
        canvas.Pen.Color = clBtnShadow;
        canvas.Pen.Width = 2;
        // Three diagonals, 12, 8 and 4 pixels long, from the bottom edge to the right edge of the
        // corner. The highlights that follow start one pixel further out, which gives the ridges
        // their relief.
        for (int k = 0; k <= 8; k += 4) {
            canvas.MoveTo(x0 + k, b);
            canvas.LineTo(r, y0 + k);
        }
        canvas.Pen.Color = clBtnHighlight;
        canvas.Pen.Width = 1;
        for (int k = -1; k <= 7; k += 4) {
            canvas.MoveTo(x0 + k, b);
            canvas.LineTo(r, y0 + k);
        }
        canvas.Pen.Color = Color;
        canvas.MoveTo(x0 - 1, b);
        canvas.LineTo(r, b);
        canvas.LineTo(r, y0 - 1);
    }
}

// The corner is tested first because it overlaps both edge strips. In a panel of 300 × 300, (290,
// 288) gives 10 + 12 = 22 and sizes diagonally, while (150, 297) is 3 from the bottom and sizes
// vertically.
int TBoardPanel::ZoneCursor(int x, int y) const {
    const int dx = Width() - x;
    const int dy = Height() - y;
    if (dx + dy <= 23) return kCursorSizeNWSE;
    if (std::abs(dy) <= 5) return kCursorSizeNS;
    if (std::abs(dx) <= 5) return kCursorSizeWE;
    return kCursorDefault;
}

void TBoardPanel::MouseMove(TShiftState, int x, int y) {
    if (!resizable_) return;
    if (!resizing_) {
        SetCursor(ZoneCursor(x, y));
        return;
    }
    // The first call erases the shown square and the second draws one for the new point, so drag_
    // has to be set before the second.
    DrawResizeSquare();
    drag_ = QPoint(x, y);
    DrawResizeSquare();
}

void TBoardPanel::MouseDown(TMouseButton button, TShiftState, int x, int y) {
    if (!resizable_ || board_ == nullptr || button != TMouseButton::mbLeft) return;
    if (ZoneCursor(x, y) == kCursorDefault) return;
    resizing_ = true;
    // The full range is the default; the handler receives both limits by reference and may narrow
    // them. Limits returned in reverse order are swapped.
    minSize_ = bms14;
    maxSize_ = bms80;
    if (OnStartResize) OnStartResize(*this, minSize_, maxSize_);
    if (maxSize_ < minSize_) std::swap(minSize_, maxSize_);
    const QSize lo = Layout(minSize_).PanelSize;
    const QSize hi = Layout(maxSize_).PanelSize;
    minExtent_ = std::max(lo.width(), lo.height());
    maxExtent_ = std::min(hi.width(), hi.height());
    // Edges of the panel for every size, which SquareEdge and MouseUp compare with the mouse
    // position.
    for (int i = 0; i < kBoardSizeCount; ++i) {
        const QSize s = Layout(i).PanelSize;
        extents_[static_cast<std::size_t>(i)] = std::max(s.width(), s.height());
    }
    // The measuring above left margin_ and the font at the last size tried; this puts them back to
    // the board's current size, which PaintOn relies on.
    Layout(board_->BmpSize());
    drag_ = QPoint(x, y);
    // Zero makes the next call draw a square instead of erasing one.
    shownSquare_ = 0;
    DrawResizeSquare();
}

void TBoardPanel::MouseUp(TMouseButton button, TShiftState, int x, int y) {
    if (!resizing_ || button != TMouseButton::mbLeft) return;
    // Erases the square while its edge is still stored. The panel does not change the board's size
    // itself: the chosen size goes to OnEndResize.
    DrawResizeSquare();
    resizing_ = false;
    const int larger = std::max(x, y);
    // The last size whose edge fits the larger coordinate wins. With edges 300, 354 and 410, a
    // release at (360, 200) picks the one of 354; below all edges the smallest size stays.
    int chosen = bms14;
    for (int i = 0; i < kBoardSizeCount; ++i)
        if (extents_[static_cast<std::size_t>(i)] <= larger) chosen = i;
    // The size stays within the range OnStartResize allowed, as the square did.
    chosen = std::clamp(chosen, static_cast<int>(minSize_), static_cast<int>(maxSize_));
    if (OnEndResize) OnEndResize(*this, static_cast<TBMPSize>(chosen));
}

int TBoardPanel::SquareEdge() const {
    // On a board that is not square the upper extent can fall below the lower one, and std::clamp
    // requires ordered bounds, hence the inner max. The loop then snaps down to a real panel size,
    // so the square jumps from size to size.
    const int edge = std::clamp(std::max(drag_.x(), drag_.y()), minExtent_, std::max(minExtent_, maxExtent_));
    for (int i = kBoardSizeCount - 1; i >= 0; --i)
        if (extents_[static_cast<std::size_t>(i)] <= edge) return extents_[static_cast<std::size_t>(i)];
    return edge;
}

// Drawn twice, the XOR square erases itself.
void TBoardPanel::DrawResizeSquare() {
    // Erasing uses the stored edge, not the drag point, so it hits exactly the pixels drawn
    // before. The state toggles even without a parent to draw on.
    int edge = shownSquare_;
    if (edge != 0) {
        shownSquare_ = 0;
    } else {
        edge = SquareEdge();
        shownSquare_ = edge;
    }
    if (parent_ == nullptr) return;
    TCanvas& canvas = parent_->Canvas();
    canvas.Pen = TPen{clWhite, 2, TPenStyle::psSolid, TPenMode::pmXor};
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Rectangle(TRect{0, 0, edge, edge});
    // Resets the pen so that later drawing on the parent's canvas is not done in XOR mode.
    canvas.Pen = TPen{};
    canvas.Brush.Style = TBrushStyle::bsSolid;
    if (parent_->Widget() != nullptr) parent_->Widget()->update();
}

int BoardPixelSize(const vqchess::TChessPosition& position, int sizeIndex, bool bordered, int& width,
                   int& height) {
    const int s = SizeIndexToPixels(sizeIndex);
    width = s * position.Width() + (bordered ? 4 : 0);
    height = s * position.Height() + (bordered ? 4 : 0);
    return s;
}

void DrawPositionOnCanvas(TCanvas& canvas, QPoint at, const vqchess::TChessPosition& position, int sizeIndex,
                          TBoardBackground background, bool inverted, bool framed) {
    const int s = SizeIndexToPixels(sizeIndex);
    int x = at.x();
    int y = at.y();
    if (framed) {
        canvas.Pen = TPen{background == bbgColor ? TBitmapCache::kDarkColor : TBitmapCache::kWhite, 1};
        canvas.Brush.Style = TBrushStyle::bsClear;
        // The frame is 2 pixels larger than the board, 322 for 8 squares of 40, and the squares
        // start one pixel inside it.
        canvas.Rectangle(TRect{x, y, x + position.Width() * s + 2, y + position.Height() * s + 2});
        canvas.Pen = TPen{};
        canvas.Brush.Style = TBrushStyle::bsSolid;
        ++x;
        ++y;
    }
    TBitmapCache& cache = BitmapCache();
    // These settings stay on the cache after the call.
    cache.SetSize(sizeIndex);
    cache.SetPiecePainting(PPSimple);
    cache.SetBackground(background);
    auto* painter = dynamic_cast<TPainterCanvas*>(&canvas);
    for (int row = 0; row < position.Height(); ++row)
        for (int col = 0; col < position.Width(); ++col) {
            // The shade is computed from the board point, not the screen cell, so a square keeps
            // its colour when the diagram is inverted.
            const vqchess::TPoint p = position.FlipCoord(col, row, inverted);
            const int cx = x + col * s;
            const int cy = y + row * s;
            // Only a painter canvas can be clipped; others get the squares unclipped. The clip
            // replaces one set by the caller, and clipping is off on return.
            if (painter != nullptr && painter->Painter() != nullptr)
                painter->Painter()->setClipRect(cx, cy, s, s);
            cache.DrawSquare(canvas, cx, cy, position.GetPiece(p.X, p.Y), false, (p.X + p.Y) % 2 == 0, true,
                             false);
        }
    if (painter != nullptr && painter->Painter() != nullptr) painter->Painter()->setClipping(false);
}

}  // namespace vqviews

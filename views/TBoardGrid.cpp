// The board control: painting, pieces and positions, sizing, the mouse and
// move animation.
#include "views/TBoardGrid.h"

#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "platform/TBitmap.h"
#include "platform/TClock.h"
#include "views/TBoardPanel.h"

namespace vqviews {

using namespace vqplatform;
using vqchess::TPoint;
namespace pc = vqchess::PieceCode;

namespace {

// Paints a position square by square through an off-screen bitmap, turns mouse events into square
// events or marker edits, and slides a piece across the board. Positions use board coordinates;
// Flip converts between these and grid cells in both directions. A piece code is a set of bits:
// one bit is drawn at full size, while a mixture is split into quarter pictures. The bitmap cache
// is shared with other boards, so its size is selected before drawing. Size changes go through
// SetBmpSize, and a flag keeps the resulting resize from starting another one.
bool SinglePiece(std::uint16_t code) {
    return code != 0 && (code & (code - 1)) == 0;
}

// The points of a line from `from` towards `to`, one pixel apart, without
// the end point.
template <typename F>
void LineDDA(QPoint from, QPoint to, F&& step) {
    const int dx = to.x() - from.x();
    const int dy = to.y() - from.y();
    const int n = std::max(std::abs(dx), std::abs(dy));
    const auto scaled = [n](int d, int i) {
        // Rounds d * i / n to the nearest number, halves away from zero, so lines in opposite
        // directions mirror each other: with n = 6 and i = 1, d = 3 gives 1 and d = -3 gives -1.
        // For equal points n is 0, the loop does not run and nothing is divided by it.
        const int twice = 2 * d * i;
        return twice >= 0 ? (twice + n) / (2 * n) : -((-twice + n) / (2 * n));
    };
    for (int i = 0; i < n; ++i) {
        if (!step(QPoint(from.x() + scaled(dx, i), from.y() + scaled(dy, i)))) return;
    }
}

}  // namespace

TBoardGrid::TBoardGrid() {
    Init();
    // Init leaves a position of 0 by 0, so this takes the branch that sets the column and row
    // counts, which SetBmpSize then needs for the bounds.
    SetPosition(vqchess::InitialPosition());
    SetBmpSize(bms32);
    SetBorderStyle(TBorderStyle::bsSingle);
    markers_->UpdateLineMasks();
}

TBoardGrid::TBoardGrid(Bare) {
    Init();
    // The base version is called because the board's own one would also run SetBmpSize, and this
    // constructor leaves the size alone.
    TCustomGrid::SetBorderStyle(TBorderStyle::bsSingle);
    markers_->UpdateLineMasks();
}

void TBoardGrid::Init() {
    cacheSlot_ = BitmapCache().RegisterBoard(this);
    markers_ = std::make_unique<TBoardMarkers>(*this);
    position_ = vqchess::TChessPosition::CreateSized(0, 0);
    SetColCount(0);
    SetRowCount(0);
}

TBoardGrid::~TBoardGrid() {
    // The panel may hold another board by now, so it is cleared only if it still points to this
    // one.
    if (Panel != nullptr && Panel->Board() == this) Panel->SetBoard(nullptr);
    BitmapCache().UnregisterBoard(cacheSlot_);
}

// During an animation AnimateMove is still on the stack and uses the members, so the request is
// just noted and AnimateMove deletes the board when its loop has ended.
void TBoardGrid::Free(TBoardGrid* board) {
    if (board == nullptr) return;
    if (board->animating_)
        board->freeRequested_ = true;
    else
        delete board;
}

void TBoardGrid::SetPiece(int file, int rank, std::uint16_t code) {
    // Writing the code a square already has causes neither a repaint nor an event.
    if (position_.GetPiece(file, rank) == code) return;
    position_.SetPiece(file, rank, code);
    if (AutoRedraw) RedrawSquare(TPoint{file, rank});
    if (OnCellChanged) OnCellChanged(*this, file, rank, code);
}

void TBoardGrid::SetPosition(const vqchess::TChessPosition& position) {
    // With equal dimensions the squares go through SetPiece, so those that differ are repainted
    // and reported by OnCellChanged. With other dimensions the position is replaced as a whole,
    // without cell events.
    if (position.Width() == position_.Width() && position.Height() == position_.Height()) {
        for (int rank = 0; rank < position.Height(); ++rank)
            for (int file = 0; file < position.Width(); ++file) {
                SetPiece(file, rank, position.GetPiece(file, rank));
                if (position.GetSquareMark(file, rank) != position_.GetSquareMark(file, rank))
                    position_.SetSquareMark(file, rank, position.GetSquareMark(file, rank));
            }
        position_.AssignState(position);
    } else {
        position_.Assign(position);
        SetColCount(position_.Width());
        SetRowCount(position_.Height());
    }
    if (OnBoardChanged) OnBoardChanged(*this);
}

void TBoardGrid::SetPositionAndSize(const vqchess::TChessPosition& position, TBMPSize size) {
    SetPosition(position);
    SetBmpSize(size);
}

void TBoardGrid::SetBmpSize(TBMPSize size) {
    bmpSize_ = size;
    pixSize_ = SizeIndexToPixels(size);
    markers_->SetSquareSize();
    SetDefaultColWidth(pixSize_);
    SetDefaultRowHeight(pixSize_);
    smallSize_ = SmallSizeIndex(size);
    smallPixSize_ = SizeIndexToPixels(smallSize_);
    ApplySize();
    // Comes after ApplySize, so the panel aligns to the new bounds.
    if (Panel != nullptr) Panel->Realign();
}

void TBoardGrid::ApplySize() {
    const int b = BorderWidth();
    const QSize lo = MinTrackSize();
    const QSize hi = MaxTrackSize();
    // The limits hold for the cells; the widget's take the border too.
    SetSizeLimits(lo.width() + 2 * b, lo.height() + 2 * b, hi.width() + 2 * b, hi.height() + 2 * b);
    // SetBounds can lead to Resized, which would choose a size from the bounds and come back here.
    // The old value is restored instead of false, so that a nested call does not lift the guard of
    // the outer one.
    const bool was = sizing_;
    sizing_ = true;
    // Eight columns of 32 pixels with a border of 2 give 8 * 32 + 4 = 260.
    SetBounds(Left(), Top(), pixSize_ * ColCount() + 2 * b, pixSize_ * RowCount() + 2 * b);
    sizing_ = was;
}

// A cell may be 14 to 80 pixels wide, so eight columns give 112 to 640 before the border is added.
QSize TBoardGrid::MinTrackSize() const {
    return QSize(14 * ColCount(), 14 * RowCount());
}

QSize TBoardGrid::MaxTrackSize() const {
    return QSize(80 * ColCount(), 80 * RowCount());
}

void TBoardGrid::SetInverted(bool on) {
    if (on == inverted_) return;
    inverted_ = on;
    Invalidate();
    if (Panel != nullptr) Panel->Realign();
}

void TBoardGrid::SetBGType(TBoardBackground type) {
    if (type == bgType_) return;
    bgType_ = type;
    Invalidate();
}

void TBoardGrid::SetPiecePainting(TBoardPiecePainting painting) {
    if (painting == painting_) return;
    painting_ = painting;
    Invalidate();
}

void TBoardGrid::SetMarkersShow(bool on) {
    if (on == markersShow_) return;
    markersShow_ = on;
    Invalidate();
}

void TBoardGrid::SetMarkersEdit(bool on) {
    markersEdit_ = on;
    // A line that was started but not finished would otherwise leave its band on the screen.
    if (!on) DropLine();
}

void TBoardGrid::SetBorderStyle(TBorderStyle style) {
    TCustomGrid::SetBorderStyle(style);
    // The border is part of the outer bounds, so they are computed again even though the square
    // size stays.
    SetBmpSize(bmpSize_);
}

bool TBoardGrid::HasMarkers() const {
    if (!markersEnabled_) return false;
    return !markers_->LineList().empty() || markers_->HasSquareMarkers();
}

// The value is a set of bits: 1 clears the square markers, 2 the lines, 3 both.
void TBoardGrid::ClearMarkers(int what) {
    if ((what & 1) != 0) markers_->ClearSquares();
    if ((what & 2) != 0) {
        markers_->ClearLines();
        markers_->UpdateLineMasks();
    }
}

void TBoardGrid::Invalidate() {
    if (Panel != nullptr) Panel->Invalidate();
    TCustomGrid::Invalidate();
}

void TBoardGrid::DrawCell(int col, int row, const TRect& rect) {
    const TPoint p = Flip(TPoint{col, row});
    // Background, piece and marks are put together here and copied in one go, so the steps in
    // between do not show.
    TBitmap work(pixSize_ + 1, pixSize_ + 1);
    PaintSquare(p, work.Canvas());
    DoCellDrawMarks(p, work.Canvas());
    Canvas().CopyRect(rect, work, Bounds(0, 0, rect.Width(), rect.Height()));
}

void TBoardGrid::PaintSquare(TPoint p, TCanvas& canvas) {
    const std::uint16_t code = position_.GetPiece(p.X, p.Y);
    // A lone prohibition bit is a single bit too and belongs here: its image number follows from
    // the code itself.
    if (code == 0 || SinglePiece(code) || code == pc::AnyWhite || code == pc::AnyBlack ||
        code == pc::AnyPiece) {
        PaintSquareContent(p, canvas, code, false);
    } else if ((code & pc::Prohibited) == 0) {
        // Code 0 paints the bare square first, because SplitPieceCode draws its pictures without a
        // background.
        PaintSquareContent(p, canvas, 0, false);
        SplitPieceCode(canvas, code);
    } else {
        const std::uint16_t rest = code & ~pc::Prohibited;
        // Beside the prohibition a hatched box is dropped, so the sign stands alone on the square.
        PaintSquareContent(p, canvas, rest == pc::HatchedBox ? 0 : rest, true);
    }
}

void TBoardGrid::PaintSquareContent(TPoint p, TCanvas& canvas, std::uint16_t code, bool prohibited) {
    TBitmapCache& cache = BitmapCache();
    cache.SetSize(bmpSize_);
    cache.SetPiecePainting(painting_);
    cache.SetBackground(bgType_);
    cache.DrawSquare(canvas, 0, 0, code, false, Dark(p), true, prohibited);
    if (markersShow_) markers_->PaintSquare(canvas, p);
}

void TBoardGrid::SplitPieceCode(TCanvas& canvas, std::uint16_t code) {
    // Centres a small picture in its quarter. With a square of 48 and pictures of 20, q is 12 - 10
    // = 2 and the second column starts at 26.
    const int q = pixSize_ / 4 - smallPixSize_ / 2;
    const int h = pixSize_ / 2;
    const QPoint quarters[4] = {{q, q}, {q + h, q}, {q, q + h}, {q + h, q + h}};
    std::uint16_t entries[4];
    int n = 0;
    bool dots = false;
    const auto add = [&](std::uint16_t e) {
        if (dots) return;
        // A fifth entry is not stored; it turns the fourth quarter into the dots picture, and
        // further ones are ignored.
        if (n == 4) {
            dots = true;
            return;
        }
        entries[n++] = e;
    };
    // Complete groups come first and their bits are removed, so a full group takes one quarter and
    // the loop below does not add its pieces again.
    if ((code & pc::AnyWhite) == pc::AnyWhite) {
        add(pc::AnyWhite);
        code &= ~pc::AnyWhite;
    }
    if ((code & pc::AnyBlack) == pc::AnyBlack) {
        add(pc::AnyBlack);
        code &= ~pc::AnyBlack;
    }
    if ((code & pc::HatchedBox) != 0) {
        add(pc::HatchedBox);
        code &= ~pc::HatchedBox;
    }
    // Starts below the prohibition bit, which the callers have ruled out, and ends when the shift
    // drops the last bit.
    for (std::uint16_t bit = 0x2000; bit != 0; bit >>= 1)
        if ((code & bit) != 0) add(bit);
    TBitmapCache& cache = BitmapCache();
    cache.SetSize(smallSize_);
    for (int i = 0; i < n; ++i) {
        const bool last = dots && i == 3;
        cache.DrawSquare(canvas, quarters[i].x(), quarters[i].y(), last ? 0 : entries[i], last, false, false,
                         false);
    }
    // If the full size was current on entry, it is now at worst the cache's other entry, so going
    // back costs no more than a swap.
    cache.SetSize(bmpSize_);
}

// Follows the same cases as PaintSquare but paints no background, so an empty square leaves the
// canvas as it is.
void TBoardGrid::DrawPieceOnly(TPoint p, TCanvas& canvas) {
    const std::uint16_t code = position_.GetPiece(p.X, p.Y);
    if (code == 0) return;
    if (SinglePiece(code) || code == pc::AnyWhite || code == pc::AnyBlack || code == pc::AnyPiece) {
        DrawPiece(canvas, 0, 0, code);
    } else if ((code & pc::Prohibited) == 0) {
        SplitPieceCode(canvas, code);
    } else {
        const std::uint16_t rest = code & ~pc::Prohibited;
        BitmapCache().SetSize(bmpSize_);
        BitmapCache().DrawSquare(canvas, 0, 0, rest == pc::HatchedBox ? 0 : rest, false, false, false, true);
    }
}

void TBoardGrid::DrawPiece(TCanvas& canvas, int x, int y, std::uint16_t code) {
    TBitmapCache& cache = BitmapCache();
    // Another board may have used the cache since, so size and painting are set again. The
    // background kind plays no part when none is painted.
    cache.SetSize(bmpSize_);
    cache.SetPiecePainting(painting_);
    cache.DrawSquare(canvas, x, y, code, false, false, false, false);
}

void TBoardGrid::DoCellDrawMarks(TPoint p, TCanvas& canvas) {
    if (OnCellDrawMarks) OnCellDrawMarks(*this, p, canvas);
}

void TBoardGrid::RedrawSquare(TPoint p) {
    const TPoint cell = Flip(p);
    if (cell.X < 0 || cell.Y < 0 || cell.X >= ColCount() || cell.Y >= RowCount()) return;
    RepaintCell(cell.X, cell.Y);
}

TPoint TBoardGrid::PieceAtMouse(int x, int y, std::uint16_t& piece) const {
    int col = 0;
    int row = 0;
    if (!MouseToCell(x, y, col, row)) {
        // Callers test for kNoPiece and not for 0, because 0 is an empty square on the board.
        piece = kNoPiece;
        return TPoint{-1, -1};
    }
    const TPoint p = Flip(TPoint{col, row});
    piece = position_.GetPiece(p.X, p.Y);
    return p;
}

void TBoardGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // A tool from 1 to 10 stands in for held keys and a button. Tool 2 becomes Ctrl with the left
    // button, which EditMarkers turns into kMarkA; tool 8 becomes Ctrl with the right button,
    // which begins a kLineA line.
    if (tool_ != 0 && tool_ <= 10) {
        static const TShiftState shifts[] = {ssCtrl | ssAlt, ssCtrl,  ssAlt,  ssShift, ssCtrl,
                                             ssAlt,          ssShift, ssCtrl, ssAlt,   ssShift};
        // Only the three modifier keys are replaced; other bits of the state pass through.
        shift = static_cast<TShiftState>((shift & ~(ssCtrl | ssAlt | ssShift)) | shifts[tool_ - 1]);
        button = tool_ <= 4   ? TMouseButton::mbLeft
                 : tool_ <= 7 ? TMouseButton::mbMiddle
                              : TMouseButton::mbRight;
    }
    std::uint16_t piece = 0;
    TPoint p = PieceAtMouse(x, y, piece);
    // While markers are edited, a click with a modifier is used up here, even outside the board,
    // and OnCellMouseDown is not called.
    if (markersEdit_ && (shift & (ssShift | ssAlt | ssCtrl)) != 0) {
        if (piece != kNoPiece) EditMarkers(button, shift, p);
        return;
    }
    if (OnCellMouseDown) OnCellMouseDown(*this, button, shift, p, piece);
}

void TBoardGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (!OnCellMouseUp) return;
    std::uint16_t piece = 0;
    TPoint p = PieceAtMouse(x, y, piece);
    OnCellMouseUp(*this, button, shift, p, piece);
}

void TBoardGrid::EditMarkers(TMouseButton button, TShiftState shift, TPoint p) {
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool alt = (shift & ssAlt) != 0;
    const bool shiftKey = (shift & ssShift) != 0;
    const auto mark = [&](std::uint8_t kind) {
        markers_->SetSquareKind(p.X, p.Y, kind);
        RedrawSquare(p);
    };
    switch (button) {
        case TMouseButton::mbLeft:
            // Both keys together have to be tested first, or the branch for Ctrl alone would take
            // the click.
            if (ctrl && alt)
                mark(kMarkNone);
            else if (ctrl)
                mark(kMarkA);
            else if (alt)
                mark(kMarkD);
            else if (shiftKey)
                mark(kMarkI);
            return;
        case TMouseButton::mbMiddle:
            if (ctrl)
                mark(kMarkPlus);
            else if (alt)
                mark(kMarkMinus);
            else if (shiftKey)
                mark(kMarkX);
            return;
        case TMouseButton::mbRight:
            break;
    }
    // A line needs two clicks: the first stores its kind and start, the next one ends it. Ctrl
    // goes before Alt here, and Shift alone gives kLineI.
    if (lineKind_ == 0) {
        lineKind_ = ctrl ? kLineA : alt ? kLineD : kLineI;
        lineStart_ = p;
        bandEnd_ = QPoint(-1, -1);
        RedrawSquare(p);
        return;
    }
    if (p == lineStart_) {
        DropLine();
        return;
    }
    // The band is erased while bandEnd_ still holds its old end; after the reset it could not be
    // found again.
    DrawRubberBand();
    bandEnd_ = QPoint(-1, -1);
    // A line already joining the two squares is removed and drawing ends. Otherwise the line is
    // added and its end becomes the next start, so clicks on a1, c3 and e5 give a1-c3 and c3-e5,
    // until a click on e5 finishes the chain.
    if (markers_->RemoveLine(lineStart_.X, lineStart_.Y, p.X, p.Y)) {
        lineKind_ = 0;
    } else {
        markers_->AddLine(TMarkerLine{lineKind_, lineStart_.X, lineStart_.Y, p.X, p.Y});
        lineStart_ = p;
    }
    markers_->UpdateLineMasks();
    Invalidate();
}

void TBoardGrid::MouseMove(TShiftState, int x, int y) {
    if (!markersEdit_ || lineKind_ == 0) return;
    DrawRubberBand();
    // With the end at -1 a further DrawRubberBand does nothing. Without this, DropLine below would
    // draw the erased band back by a second XOR.
    bandEnd_ = QPoint(-1, -1);
    if (tool_ != lineKind_) {
        DropLine();
        return;
    }
    int col = 0;
    int row = 0;
    // Off the board the band stays erased, but the line remains begun and shows again when the
    // mouse returns.
    if (!MouseToCell(x, y, col, row)) return;
    // The start is kept in board coordinates and has to be flipped, while col and row are already
    // grid cells.
    const TPoint start = Flip(lineStart_);
    const TRect a = CellRect(start.X, start.Y);
    const TRect b = CellRect(col, row);
    bandAnchor_ = QPoint(a.Left + pixSize_ / 2, a.Top + pixSize_ / 2);
    bandEnd_ = QPoint(b.Left + pixSize_ / 2, b.Top + pixSize_ / 2);
    DrawRubberBand();
}

// XOR, so drawing the same band again erases it.
void TBoardGrid::DrawRubberBand() {
    if (bandEnd_.x() < 0 || Screen().Empty()) return;
    static const TColor colors[] = {clRed, clLime, clYellow};
    TCanvas& c = Canvas();
    const TPen saved = c.Pen;
    // The clamp keeps the index within the three colours whatever the line kind is.
    c.Pen = TPen{colors[std::clamp(lineKind_ - kLineA, 0, 2)], 2, TPenStyle::psSolid, TPenMode::pmXor};
    c.MoveTo(bandAnchor_.x(), bandAnchor_.y());
    c.LineTo(bandEnd_.x(), bandEnd_.y());
    c.Pen = saved;
    ShowBuffer();
}

void TBoardGrid::DropLine() {
    DrawRubberBand();
    bandEnd_ = QPoint(-1, -1);
    lineKind_ = 0;
}

void TBoardGrid::Resized() {
    if (sizing_) return;
    const int b = BorderWidth();
    // Without columns or rows the division below would be by zero.
    if (ColCount() > 0 && RowCount() > 0) {
        // The tighter direction decides. For 8 by 8 cells, a border of 2 and a control of 300 by
        // 280, the results are 37 and 34, so 34 is looked up.
        const int pixels = std::min((Width() - 2 * b) / ColCount(), (Height() - 2 * b) / RowCount());
        SetBmpSize(PixelsToSizeIndex(pixels));
    }
    if (centerInParent_) Center();
}

void TBoardGrid::Moved() {
    if (centerInParent_) Center();
}

void TBoardGrid::Center() {
    const QWidget* parent = Widget() != nullptr ? Widget()->parentWidget() : nullptr;
    if (parent == nullptr) return;
    const int left = (parent->width() - Width()) / 2;
    const int top = (parent->height() - Height()) / 2;
    // SetBounds can lead to Moved, which centres again; the comparison ends that once the place is
    // right.
    if (left != Left() || top != Top()) SetBounds(left, top, Width(), Height());
}

void TBoardGrid::AnimateMove(TPoint from, TPoint to) {
    // Messages are processed during the pauses: a handler that starts
    // another animation on this board would free the bitmaps in use.
    if (animating_) return;
    const std::uint16_t code = position_.GetPiece(from.X, from.Y);
    if (!SinglePiece(code) || from == to || !OnBoard(to) || Screen().Empty()) return;
    const TPoint fromCell = Flip(from);
    const TPoint toCell = Flip(to);
    const int s = pixSize_;
    TBitmap saved(s, s);
    // Two places less than s apart fit into a box of at most 2 * s - 1 pixels a side, 63 for s =
    // 32.
    TBitmap work(2 * s, 2 * s);
    // Clears the flag however the animation ends, unless the board was freed.
    struct TGuard {
        TBoardGrid* board;
        ~TGuard() {
            if (board != nullptr) board->animating_ = false;
        }
    } guard{this};
    animating_ = true;

    // Written straight to the position, so the move raises no OnCellChanged, neither here nor at
    // the end.
    position_.SetPiece(from.X, from.Y, 0);
    RedrawSquare(from);
    const TRect a = CellRect(fromCell.X, fromCell.Y);
    const QPoint start(a.Left, a.Top);
    const TRect b = CellRect(toCell.X, toCell.Y);
    // Has to follow the redraw of the emptied square, or the piece itself would be saved as the
    // ground beneath it.
    saved.Canvas().CopyRect(Bounds(0, 0, s, s), Screen(), Bounds(start.x(), start.y(), s, s));

    QPoint last = start;
    LineDDA(start, QPoint(b.Left, b.Top), [&](QPoint p) {
        if (std::abs(p.x() - last.x()) < s && std::abs(p.y() - last.y()) < s) {
            const int left = std::min(p.x(), last.x());
            const int top = std::min(p.y(), last.y());
            const TRect box =
                MakeRect(left, top, std::max(p.x(), last.x()) + s, std::max(p.y(), last.y()) + s);
            TCanvas& w = work.Canvas();
            w.CopyRect(Bounds(0, 0, box.Width(), box.Height()), Screen(), box);
            // The order counts: the ground under the old place is put back, the ground under the
            // new place is saved, and only then is the piece drawn. Saving later would take the
            // piece along and leave a trail.
            w.CopyRect(Bounds(last.x() - left, last.y() - top, s, s), saved, Bounds(0, 0, s, s));
            saved.Canvas().CopyRect(Bounds(0, 0, s, s), work, Bounds(p.x() - left, p.y() - top, s, s));
            DrawPiece(w, p.x() - left, p.y() - top, code);
            Canvas().CopyRect(box, work, Bounds(0, 0, box.Width(), box.Height()));
        } else {
            Canvas().CopyRect(Bounds(last.x(), last.y(), s, s), saved, Bounds(0, 0, s, s));
            saved.Canvas().CopyRect(Bounds(0, 0, s, s), Screen(), Bounds(p.x(), p.y(), s, s));
            DrawPiece(Canvas(), p.x(), p.y(), code);
        }
        last = p;
        ShowBuffer();
        // At a speed of 1 or less the piece moves without pauses and no messages are processed
        // here.
        if (AnimationSpeed > 1) {
            Clock().ProcessMessages();
            // Tested before the sleep, so a freed board does not wait out another pause.
            if (freeRequested_) return false;
            Clock().Sleep(AnimationSpeed);
        }
        return !freeRequested_;
    });
    if (freeRequested_) {
        // A handler freed the board during a pause.
        guard.board = nullptr;
        // The guard had to let go first: its destructor runs after this and would write to the
        // deleted board.
        delete this;
        return;
    }
    // LineDDA leaves out the end point, so the piece still stands short of its goal. It is wiped
    // by the saved ground before the target square is painted.
    Canvas().CopyRect(Bounds(last.x(), last.y(), s, s), saved, Bounds(0, 0, s, s));
    position_.SetPiece(to.X, to.Y, code);
    RedrawSquare(to);
}

}  // namespace vqviews

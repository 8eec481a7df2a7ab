// The chess board control: a grid of square cells over a position of any
// width and height. Each cell is painted from the bitmap cache into a work
// bitmap, the marker layer on top, and copied into the control's back
// buffer. It reports mouse clicks as board points with the code there, sets
// single pieces and whole positions (by difference) with change events,
// edits markers with the mouse, and slides a piece from one square to
// another through the back buffer.
//
// Board points are (file, rank) with (0, 0) = a1; grid cells are (column,
// row) with row 0 at the top; inverted boards show h1 at the top left.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "chess/CommonX.h"
#include "chess/TChessPosition.h"
#include "platform/TCustomGrid.h"
#include "platform/TMouse.h"
#include "views/BoardSizes.h"
#include "views/TBitmapCache.h"
#include "views/TBoardMarkers.h"

namespace vqviews {

class TBoardGrid;
class TBoardPanel;

using TCellChangedEvent = std::function<void(TBoardGrid& sender, int x, int y, std::uint16_t newValue)>;
using TBoardChangedEvent = std::function<void(TBoardGrid& sender)>;
using TBoardMouseClickEvent =
    std::function<void(TBoardGrid& sender, vqplatform::TMouseButton button, vqplatform::TShiftState flags,
                       vqchess::TPoint& p, std::uint16_t piece)>;
using TBoardDrawMarksEvent =
    std::function<void(TBoardGrid& sender, vqchess::TPoint& p, vqplatform::TCanvas& dc)>;

class TBoardGrid : public vqplatform::TCustomGrid {
public:
    struct Bare {};
    static constexpr std::uint16_t kNoPiece = 0xFFFF;

    // The initial position at bms32 with a single border, wood background.
    TBoardGrid();
    // The same without a position or a size (palettes set both next).
    explicit TBoardGrid(Bare);
    ~TBoardGrid() override;

    // Deletes the board; during AnimateMove the deletion waits until the
    // animation has stopped, and the animation stops at its next pause.
    static void Free(TBoardGrid* board);

    TCellChangedEvent OnCellChanged;
    TBoardChangedEvent OnBoardChanged;
    TBoardMouseClickEvent OnCellMouseDown;
    TBoardMouseClickEvent OnCellMouseUp;
    TBoardDrawMarksEvent OnCellDrawMarks;

    // Milliseconds of pause after each one-pixel step; 1 or less none.
    int AnimationSpeed = 3;
    // Set from the start-up speed calibration; read by board stepping.
    int PauseLoopsPerPixel = 1;
    bool AutoRedraw = true;
    // The code last picked from a play palette (0x8000 none).
    std::uint16_t PalettePiece = 0x8000;
    // The holding panel (not owned): invalidated with the board, re-aligned
    // when the board's size, border or orientation changes.
    TBoardPanel* Panel = nullptr;

    const vqchess::TChessPosition& Position() const { return position_; }
    std::uint16_t GetPiece(int file, int rank) const { return position_.GetPiece(file, rank); }
    void SetPiece(int file, int rank, std::uint16_t code);
    void SetPosition(const vqchess::TChessPosition& position);
    void SetPositionAndSize(const vqchess::TChessPosition& position, TBMPSize size);

    TBMPSize BmpSize() const { return bmpSize_; }
    void SetBmpSize(TBMPSize size);
    int PixSize() const { return pixSize_; }
    int SmallPixSize() const { return smallPixSize_; }
    TBMPSize SmallSize() const { return smallSize_; }
    bool Inverted() const { return inverted_; }
    void SetInverted(bool on);
    TBoardBackground BGType() const { return bgType_; }
    void SetBGType(TBoardBackground type);
    TBoardPiecePainting PiecePainting() const { return painting_; }
    void SetPiecePainting(TBoardPiecePainting painting);
    bool MarkersShow() const { return markersShow_; }
    void SetMarkersShow(bool on);
    bool MarkersEdit() const { return markersEdit_; }
    void SetMarkersEdit(bool on);
    bool MarkersEnabled() const { return markersEnabled_; }
    void SetMarkersEnabled(bool on) { markersEnabled_ = on; }
    bool CenterInParent() const { return centerInParent_; }
    void SetCenterInParent(bool on) { centerInParent_ = on; }
    void SetBorderStyle(vqplatform::TBorderStyle style) override;

    TBoardMarkers& BoardMarkers() { return *markers_; }
    void SetMarkersText(std::string_view text) { markers_->SetMarkersText(text); }
    bool HasMarkers() const;
    // 1 the square marks, 2 the lines, 3 both.
    void ClearMarkers(int what);

    // The tool that stands for modifiers and button (0 none, 1-10). Nothing
    // in the program sets it; tests do.
    std::uint8_t MarkerTool() const { return tool_; }
    void SetMarkerTool(std::uint8_t tool) { tool_ = tool; }
    // The line being drawn with the mouse: its kind (0 none) and start.
    std::uint8_t StartedLineKind() const { return lineKind_; }
    vqchess::TPoint StartedLineSquare() const { return lineStart_; }

    bool Animating() const { return animating_; }
    void AnimateMove(vqchess::TPoint from, vqchess::TPoint to);

    // The board point under a client pixel and its code; (-1, -1) and
    // 0xFFFF outside the cells.
    vqchess::TPoint PieceAtMouse(int x, int y, std::uint16_t& piece) const;
    // Grid cell of a board point and back (the mapping is its own inverse).
    vqchess::TPoint Flip(vqchess::TPoint p) const { return position_.FlipPoint(p, inverted_); }

    // The smallest and largest sizes a user may give the control.
    QSize MinTrackSize() const;
    QSize MaxTrackSize() const;

    void Invalidate() override;
    virtual void PaintSquare(vqchess::TPoint p, vqplatform::TCanvas& canvas);
    virtual void DoCellDrawMarks(vqchess::TPoint p, vqplatform::TCanvas& canvas);
    virtual void RedrawSquare(vqchess::TPoint p);
    // The square's piece alone, with no background (over a marker picture).
    void DrawPieceOnly(vqchess::TPoint p, vqplatform::TCanvas& canvas);

    void MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void MouseMove(vqplatform::TShiftState shift, int x, int y) override;

protected:
    void DrawCell(int col, int row, const vqplatform::TRect& rect) override;
    void Resized() override;
    void Moved() override;

private:
    void Init();
    void ApplySize();
    void Center();
    void PaintSquareContent(vqchess::TPoint p, vqplatform::TCanvas& canvas, std::uint16_t code,
                            bool prohibited);
    void SplitPieceCode(vqplatform::TCanvas& canvas, std::uint16_t code);
    void DrawPiece(vqplatform::TCanvas& canvas, int x, int y, std::uint16_t code);
    void EditMarkers(vqplatform::TMouseButton button, vqplatform::TShiftState shift, vqchess::TPoint p);
    void DrawRubberBand();
    void DropLine();
    bool Dark(vqchess::TPoint p) const { return (p.X + p.Y) % 2 == 0; }
    bool OnBoard(vqchess::TPoint p) const {
        return p.X >= 0 && p.Y >= 0 && p.X < position_.Width() && p.Y < position_.Height();
    }

    int cacheSlot_ = -1;
    std::unique_ptr<TBoardMarkers> markers_;
    std::uint8_t tool_ = 0;
    std::uint8_t lineKind_ = 0;
    vqchess::TPoint lineStart_{};
    QPoint bandAnchor_;
    QPoint bandEnd_{-1, -1};
    bool inverted_ = false;
    TBoardBackground bgType_ = bbgWood;
    TBoardPiecePainting painting_ = PPSimple;
    bool markersShow_ = false;
    bool markersEdit_ = false;
    bool markersEnabled_ = true;
    vqchess::TChessPosition position_;
    TBMPSize bmpSize_ = bms32;
    int pixSize_ = 32;
    bool centerInParent_ = false;
    bool animating_ = false;
    bool freeRequested_ = false;
    bool sizing_ = false;
    TBMPSize smallSize_ = bms18;
    int smallPixSize_ = 18;
};

}  // namespace vqviews

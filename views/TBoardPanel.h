// The raised panel that holds a board: it sizes itself around the board,
// paints a wood or marble frame to match it, writes the file letters and rank
// digits beside it, can centre itself in its parent, and can offer resizing
// of the board by dragging its corner (a square drawn in XOR on the parent's
// back buffer shows the size). DrawPositionOnCanvas paints a position as a
// static diagram on any canvas.
#pragma once

#include <QPoint>
#include <QSize>
#include <array>
#include <functional>

#include "chess/TChessPosition.h"
#include "platform/TCustomPanel.h"
#include "views/BoardSizes.h"
#include "views/TBitmapCache.h"

namespace vqviews {

class TBoardGrid;
class TBoardPanel;

enum TBoardPanelState : std::uint8_t { psNone, psBorder, psCoordinate };

using TGetMinMaxSize = std::function<void(TBoardPanel& sender, TBMPSize& minSize, TBMPSize& maxSize)>;
using TOnEndResizeEvent = std::function<void(TBoardPanel& sender, TBMPSize newSize)>;

// Coordinate font sizes in points by size index.
inline constexpr std::array<int, kBoardSizeCount> kCoordinateFontSizes = {6, 6, 8, 8, 10, 12, 15, 15, 18};

struct TBoardPanelLayout {
    QPoint BoardOffset;
    QSize PanelSize;
};

class TBoardPanel : public vqplatform::TCustomPanel {
public:
    TBoardPanel();
    ~TBoardPanel() override;

    TBoardGrid* Board() const { return board_; }
    void SetBoard(TBoardGrid* board);
    TBoardPanelState PanelState() const { return state_; }
    void SetPanelState(TBoardPanelState state);
    bool ParentCenterV() const { return centerV_; }
    void SetParentCenterV(bool on);
    bool ParentCenterH() const { return centerH_; }
    void SetParentCenterH(bool on);
    bool Resizable() const { return resizable_; }
    void SetResizable(bool on);
    // The parent control (a form), whose client area the panel centres in
    // and whose back buffer shows the resize square.
    vqplatform::TControl* ParentControl() const { return parent_; }
    void SetParentControl(vqplatform::TControl* parent);

    TGetMinMaxSize OnStartResize;
    TOnEndResizeEvent OnEndResize;

    void Realign();
    // The board's offset and the panel's size for a size index; sets the
    // coordinate font.
    TBoardPanelLayout Layout(int sizeIndex);
    int CoordinateMargin() const { return margin_; }
    bool Resizing() const { return resizing_; }
    // The edge of the resize square now shown (0 none).
    int ResizeSquare() const { return shownSquare_; }

    void PaintOn(vqplatform::TCanvas& canvas) override;
    void MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
    void MouseMove(vqplatform::TShiftState shift, int x, int y) override;
    void MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;

    // The cursor of a point: diagonal, vertical, horizontal sizing or 0.
    int ZoneCursor(int x, int y) const;

private:
    void SetCoordinateFont(vqplatform::TCanvas& canvas, int sizeIndex) const;
    void DrawResizeSquare();
    // The square's edge for the drag point.
    int SquareEdge() const;

    TBoardGrid* board_ = nullptr;
    bool resizable_ = false;
    TBoardPanelState state_ = psCoordinate;
    int margin_ = 0;
    bool centerV_ = false;
    bool centerH_ = false;
    bool resizing_ = false;
    vqplatform::TControl* parent_ = nullptr;
    TBMPSize minSize_ = bms14;
    TBMPSize maxSize_ = bms80;
    int minExtent_ = 0;
    int maxExtent_ = 0;
    QPoint drag_;
    int shownSquare_ = 0;
    std::array<int, kBoardSizeCount> extents_{};
};

// The square edge of a size index, and a position's board in pixels (4 more
// each way for a bordered board).
int BoardPixelSize(const vqchess::TChessPosition& position, int sizeIndex, bool bordered, int& width,
                   int& height);

// Paints the position at `at` (a one-pixel frame around it when framed: the
// dark square colour on coloured boards, else white) with simple pieces on
// the given background. Each square is clipped to its cell.
void DrawPositionOnCanvas(vqplatform::TCanvas& canvas, QPoint at, const vqchess::TChessPosition& position,
                          int sizeIndex, TBoardBackground background, bool inverted, bool framed);

}  // namespace vqviews

// Piece palettes: the 7 × 2 play palette from which the position-entry
// windows pick the piece to put on their board, the 4 × 1 promotion
// palettes, the promotion dialog and the routine that asks for a promotion
// piece. The palette positions are made once, on first use.
#pragma once

#include <cstdint>
#include <string>

#include "chess/TChessPosition.h"
#include "platform/TModalDialog.h"
#include "views/TBoardGrid.h"

class QFrame;

namespace vqviews {

// Rank 0: white pawn … king, then the empty square; rank 1: black pawn …
// king, then the pointer arrow.
const vqchess::TChessPosition& PlayPalettePosition();
// Knight, bishop, rook, queen of the side.
const vqchess::TChessPosition& PromotionPalettePosition(bool white);

class TPlayPalette : public TBoardGrid {
public:
    TPlayPalette();

    // The board whose palette piece and cursor a click sets (not owned).
    TBoardGrid* Target = nullptr;

    // Left button only; the board's own click handling is not called.
    void MouseDown(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
};

class TPromotionPalette : public TBoardGrid {
public:
    // The black pieces at bms32.
    TPromotionPalette();

    bool White() const { return side_ != 0; }
    void SetWhite(bool white);

private:
    std::uint8_t side_ = 0;
};

// The dialog of SelectPromotionPiece: a click on the palette ends it with OK
// and the code clicked (0xFFFF beside the cells); Escape ends it with 0.
class TdlgSelectPromotion : public vqplatform::TModalDialog {
public:
    explicit TdlgSelectPromotion(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    TPromotionPalette PromotionPalette1;
    std::uint16_t Chosen = 0;

    // The palette's cell handler: the piece clicked is chosen, the dialog
    // ends with OK.
    void PromotionPalette1CellMouseUp(std::uint16_t piece);

protected:
    // Escape cancels: the dialog has no cancel button.
    void keyPressEvent(QKeyEvent* event) override;
};

// The caption of the promotion dialog; the trainer sets it from its text table.
extern std::string SelectPromotionCaption;

// Shows the promotion dialog at (left, top) with the pieces of the side and
// returns the code clicked, or 0 when the dialog was cancelled.
std::uint16_t SelectPromotionPiece(QWidget* owner, int left, int top, bool white);

// 1 … 4 for a knight, bishop, rook or queen of either colour, else 0 (no
// choice: a cancel or a click beside the cells).
int PromotionIndexOfCode(std::uint16_t code);

// A promotion callback of the move readers: asks with the dialog at the
// screen's top left and maps the answer through PromotionIndexOfCode.
int AskPromotionChoice(int white);

}  // namespace vqviews

// The dialog that sets up a position on a board: pieces come from the play
// palette or are dragged about the board; OK is enabled while the board
// holds a position that can be played (one king a side, at most 16 pieces
// and 8 pawns a side, the side not to move not in check), else the reason
// shows in red beside the board. The result is a FEN with castling
// "KQkq" and no en-passant square, and the Black-from-start flag: Black
// chosen on the starting position (White then moves first).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <cstdint>
#include <string>

#include "school/TCourseForm.h"
#include "views/PiecePalettes.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"

namespace vqschool {

inline constexpr const char* kStartingFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

class TGetPosForm : public TCourseForm {
public:
    explicit TGetPosForm(QWidget* owner);
    ~TGetPosForm() override;

    vqviews::TBgrPanel* Panel1;
    vqviews::TBoardPanel pnlBoard;
    vqviews::TBoardGrid BoardGrid1;
    vqviews::TPlayPalette PlayPalette1;
    vqviews::TMyBitBtn* btClear;
    vqviews::TMyBitBtn* btOK;
    vqviews::TMyBitBtn* btCancel;
    vqviews::TMyBitBtn* btHelp;
    QComboBox* ColorCBX;
    QLabel* ImageMove;
    QLabel* playforlbl;
    QLabel* ThemeLbl;
    QLabel* LT0;
    QLabel* lblRefusal;  // why OK is disabled; empty while it is enabled
    QLabel* LT1;
    QRadioButton* RBT0;
    QRadioButton* RBT1;

    std::string Fen = kStartingFen;
    bool BlackFromStart = false;
    bool Dragging() const { return dragging_; }

    // Shows the placement of a FEN (White to move, OK enabled).
    void ShowFen(const std::string& fen);
    void ClearBoard();
    void OKClick();
    void CancelClick();
    // After a change of a cell or side: OK exactly when the position can
    // be played (SetUpRefusal).
    void CellsChanged();
    void SideChanged();
    // The FEN OK gives: the side chosen to move, except Black on the
    // starting position, where White (the computer) moves first.
    std::string ResultFen(bool& blackFromStart) const;

private:
    void CellMouseDown(vqplatform::TMouseButton button, vqchess::TPoint p, std::uint16_t piece);
    void CellMouseUp(vqchess::TPoint p);

    std::uint16_t held_ = 0x8000;
    vqchess::TPoint dragStart_{};
    bool dragging_ = false;
};

struct TSetUpResult {
    std::string Fen;
    bool BlackFromStart = false;
};

// The dialog, modal, on the main board's background type.
TSetUpResult SetUpPosition(QWidget* owner, vqviews::TBoardBackground background = vqviews::bbgWood);

}  // namespace vqschool

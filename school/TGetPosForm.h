// The dialog that sets up a position on a board: pieces come from the play
// palette or are dragged about the board; OK is enabled while the board
// holds exactly one king of each side. The result is a FEN with castling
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
    // After a change of a cell: OK exactly when one king of each side stands.
    void CellsChanged();
    void SideChanged();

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

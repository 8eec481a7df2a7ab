// The variation window: the line of play from the start of the exercise
// game through one of its variations, on a board and a notation list of
// its own. The pupil steps through it, animates it, resizes and turns the
// board (the board size is the program's, so the main window follows) and
// closes it; the exercise is not changed. The window keeps a fixed height
// and is at least as wide as the board plus 100 pixels.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "school/TCourseForm.h"
#include "school/core/ExerciseView.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"
#include "views/TChessList.h"

namespace vqschool {

class TMainForm;

// The exercise line from its start through variation `variation` (1-based)
// at the cursor's ply, as a game of its own; the exercise line's cursor is
// left where it stood.
void VariationLine(vqchess::TLine& exercise, int variation, vqchess::TLine& out);

class TVariantForm : public TCourseForm {
public:
    static constexpr int kButtonPanelHeight = 34;
    static constexpr int kListDepth = 10;

    // FormCreate; `owner` is re-laid out when the board size changes.
    explicit TVariantForm(TMainForm* owner);
    ~TVariantForm() override;

    vqviews::TBgrPanel* pnlLeft;
    vqviews::TBgrPanel* pnlRight;
    vqviews::TBgrPanel* pnlBoardButtons;
    vqviews::TBgrPanel* pnlListButtons;
    vqviews::TBoardPanel pnlBoard;
    vqviews::TBoardGrid BoardGrid1;
    vqviews::TChessList ChessList1;
    QLabel* ImageMove;
    vqviews::TMyBitBtn* PrevMoveBtn;
    vqviews::TMyBitBtn* btAnimate;
    vqviews::TMyBitBtn* NextMoveBtn;
    vqviews::TMyBitBtn* BtClose;
    QMenu* BoardMenu;
    QAction* miBoardEnlarge;
    QAction* miBoardShrink;
    QAction* miBoardInvert;
    QMenu* ChesslistMenu;
    QAction* miAnimate;

    int FixedClientHeight() const { return fixedHeight_; }
    int MinClientWidth() const { return minWidth_; }
    bool Animating() const { return animating_; }

    // Fills the window's game with the variation line and shows it modally.
    void LoadVariation(const TVariationRequest& request);
    // LoadVariation without showing: the game filled, the caption set.
    void FillVariation(const TVariationRequest& request);
    void LayoutBoard();

    void FormShow();
    void FormResize();
    bool ChessList1KeyDown(int key, vqplatform::TShiftState shift);
    void ChessList1SelectNewItem(std::int32_t address);
    void ChesslistMenuPopup();
    void miAnimateClick();
    void BoardMenuPopup();
    void miBoardEnlargeClick();
    void miBoardShrinkClick();
    void miBoardInvertClick();
    void PrevMoveBtnClick();
    void NextMoveBtnClick();
    void btCloseClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(int key, vqplatform::TShiftState shift);
    void ShowSideToMove();

    TMainForm* owner_;
    int fixedHeight_ = 0;
    int minWidth_ = 0;
    bool animating_ = false;
    bool resizing_ = false;
};

// Creates the window, lays it out, turns its board, loads the variation,
// then keeps the window's rectangle as the Variant setting.
void ShowVariation(TMainForm& owner, const TVariationRequest& request);

}  // namespace vqschool

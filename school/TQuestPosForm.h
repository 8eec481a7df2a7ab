// The set-up question: the pupil places the pieces of an exercise's final
// position on an empty board. The task (target placement and the two piece
// lists) is read from the exercise line's last entry; OK compares the
// board's placement with the target, counts wrong attempts and, when right,
// closes after the result has shown for 2 s.
#pragma once

#include <QLabel>
#include <string>

#include "chess/TLine.h"
#include "platform/TTimer.h"
#include "school/TCourseForm.h"
#include "views/PiecePalettes.h"
#include "views/TBoardGrid.h"
#include "views/TBoardPanel.h"

namespace vqschool {

// What a set-up task record holds: the target placement ("|" read as "/")
// and the display texts of the white and the black pieces to place.
struct TSetUpTask {
    std::string Target;  // empty without a task
    std::string WhitePieces = "???";
    std::string BlackPieces = "???";
};

// The task at the line's last move: its last record of kind 2 to 5 that
// holds three "#"-separated fields. The line is left at its last move.
TSetUpTask ReadSetUpTask(vqchess::TLine& line);

// The placement field of a FEN or a bare placement: the text up to its
// first blank, or all of it.
std::string PlacementField(const std::string& fen);

class TQuestPosForm : public TCourseForm {
public:
    static constexpr int kCancelAfterWrong = 9;
    static constexpr int kCancelAtOnce = 1000;

    explicit TQuestPosForm(QWidget* owner);
    ~TQuestPosForm() override;

    vqviews::TBgrPanel* Panel1;
    vqviews::TBoardPanel pnlBoard;
    vqviews::TBoardGrid BoardGrid1;
    vqviews::TPlayPalette PlayPalette1;
    vqviews::TMyBitBtn* btClear;
    vqviews::TMyBitBtn* btOK;
    vqviews::TMyBitBtn* btCancel;
    vqviews::TMyBitBtn* btHelp;
    QLabel* lblTask;
    QLabel* lblWhite;
    QLabel* lblWhitePieces;
    QLabel* lblBlack;
    QLabel* lblBlackPieces;
    QLabel* lblResult;
    QLabel* GoodImage;
    QLabel* BadImage;
    vqplatform::TTimer Timer1;

    std::string TargetFen;
    int Attempts = 0;

    void SetPieceLists(const std::string& white, const std::string& black);
    void ClearClick();
    void OKClick();
    void CancelClick();
    void Timer1Timer();
    // The placement was right.
    bool Solved() const { return good_; }
    // Ended neither by Cancel nor by a right placement (the frame, a
    // scripted close): counted as Cancel.
    void ClosedOtherwise();

private:
    void CellMouseDown(vqplatform::TMouseButton button, vqchess::TPoint p, std::uint16_t piece);
    bool good_ = false;
    bool cancelled_ = false;
};

// Runs the dialog on the line's task; returns the attempts code (wrong
// attempts; 9 Cancel after a wrong one, 1000 Cancel at once) and the
// target placement when the task held one.
int AskSetUpPosition(QWidget* owner, vqchess::TLine& line, vqviews::TBoardBackground background,
                     std::string& placement);

}  // namespace vqschool

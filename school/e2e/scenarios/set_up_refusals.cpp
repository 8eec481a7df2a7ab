// The pupil's own position refuses what cannot be played: a seventeenth
// white piece, a pawn on the last rank, and Black in check with White to
// move; the reason shows beside the board and OK does nothing until the
// position can be played (here: Black to move).
#include <QApplication>
#include <tuple>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kSetUpBoard = W::Named("BoardGrid1").In("GetPosForm");
const W kSetUpPalette = W::Named("PlayPalette1").In("GetPosForm");
const W kRefusal = W::Named("lblRefusal").In("GetPosForm");

// OK is clicked; the dialog must stay with `reason` shown.
void OkRefused(TPupil& pupil, const QString& reason, const std::string& what) {
    pupil.WaitFor("the reason \"" + reason.toStdString() + "\"",
                  [&] { return pupil.Text(kRefusal).startsWith(reason); });
    pupil.CheckContains(pupil.Text(kRefusal), reason, what + ": the reason shows");
    pupil.Click(W::Named("btOK").In("GetPosForm"));
    pupil.Check(!pupil.Poll([] { return TPupil::FindNow(W::Named("GetPosForm")) == nullptr; }, 1000),
                what + ": OK leaves the dialog open");
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("lblCourse2"));
    pupil.Pause(500);  // the course's contents load
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.ClickItem(W::Named("ContentsPractice"), "Your own position");
    pupil.Require(pupil.WaitForWidget(W::Named("GetPosForm")), "the set-up dialog opens");
    pupil.CheckText(pupil.Text(kRefusal), "", "the starting position needs no reason");

    // Palette: black p n b r q k on the top row, white below.
    pupil.ClickCell(kSetUpPalette, 4, 1, 7, 2);
    pupil.ClickSquare(kSetUpBoard, "e4");
    OkRefused(pupil, "White has 17 pieces: a side has at most 16.", "a seventeenth white piece");
    pupil.Shot("seventeen-pieces");

    // A white pawn on the last rank beside the two kings.
    pupil.Click(W::Named("btClear").In("GetPosForm"));
    for (const auto& [col, row, square] : {std::tuple{5, 1, "h1"}, {5, 0, "a8"}, {0, 1, "d8"}}) {
        pupil.ClickCell(kSetUpPalette, col, row, 7, 2);
        pupil.ClickSquare(kSetUpBoard, square);
    }
    OkRefused(pupil, "White pawn on d8: pawns never stand on the first or the last rank.", "a pawn on d8");
    pupil.Shot("pawn-on-d8");

    pupil.Click(W::Named("btClear").In("GetPosForm"));
    pupil.ClickCell(kSetUpPalette, 5, 1, 7, 2);
    pupil.ClickSquare(kSetUpBoard, "e1");
    pupil.ClickCell(kSetUpPalette, 4, 1, 7, 2);
    pupil.ClickSquare(kSetUpBoard, "e2");
    pupil.ClickCell(kSetUpPalette, 5, 0, 7, 2);
    pupil.ClickSquare(kSetUpBoard, "e8");
    OkRefused(pupil, "Black is in check with White to move", "Black in check, White to move");
    pupil.Shot("black-in-check");

    // Black to move: the check is Black's to answer.
    pupil.Key(W::Named("ColorCBX").In("GetPosForm"), Qt::Key_Down);
    pupil.WaitFor("the reason gone", [&] { return pupil.Text(kRefusal).isEmpty(); });
    pupil.CheckText(pupil.Text(kRefusal), "", "with Black to move the position can be played");
    pupil.Click(W::Named("btOK").In("GetPosForm"));
    pupil.Check(
        pupil.WaitFor("the dialog closed", [] { return TPupil::FindNow(W::Named("GetPosForm")) == nullptr; }),
        "OK takes the position");
    pupil.Click(W::Named("btExit"));
}

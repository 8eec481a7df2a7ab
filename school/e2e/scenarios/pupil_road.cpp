// The pupil's road through the demo course, as a pupil walks it with the
// mouse: Practice on the mates in one.
#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kBoard = W::Named("theBoardGrid");
const W kPractice = W::Named("ContentsPractice");
const W kMessage = W::Named("MessageLabel");

// Waits until the message label reads `text`.
bool WaitForMessage(TPupil& pupil, const QString& text, int ms = 20000) {
    return pupil.WaitFor(
        "the message \"" + text.toStdString() + "\"",
        [&] {
            const QWidget* label = TPupil::FindNow(kMessage);
            return label != nullptr && pupil.Text(kMessage) == text;
        },
        ms);
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    // The program opens with the navigator: the pupil goes to Practice.
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Shot("00-navigator");
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(kPractice), "the main window shows the Practice contents");
    pupil.Note("Practice contents:\n" + pupil.Items(kPractice).toStdString());
    pupil.Shot("00-practice");

    // m1-1: the rook mates on the back rank.
    pupil.ClickItem(kPractice, "m1-1");
    pupil.Require(WaitForMessage(pupil, "Your move..."), "m1-1 waits for the pupil's move");
    pupil.Drag(kBoard, "d1", "d8");
    pupil.Require(WaitForMessage(pupil, "End of exercise"), "m1-1 is solved");
    pupil.Shot("01-m1-1-solved");

    pupil.Click(W::Named("btExit"));
}

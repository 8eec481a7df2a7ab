// "Your own position" on the starting position with "You play as: Black"
// and "The 1st move is: Yours": Black from the start means White moves
// first, and White is the computer's side, so the computer makes the first
// move; the first-move buttons do not enter the result.
#include <QApplication>
#include <QComboBox>
#include <QTreeWidget>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kMessageBlack = W::Named("MessageLabel");

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("lblCourse2").In("NavigatorForm"));
    pupil.Pause(500);  // the course's contents load
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Gui([] {
        if (auto* tree = qobject_cast<QTreeWidget*>(TPupil::FindNow(W::Named("ContentsPractice"))))
            tree->expandAll();
    });
    pupil.ClickItem(W::Named("ContentsPractice"), "Your own position");
    pupil.Require(pupil.WaitForWidget(W::Named("GetPosForm")), "the set-up dialog opens");
    pupil.Key(W::Named("ColorCBX").In("GetPosForm"), Qt::Key_Down);
    pupil.Require(pupil.WaitFor("Black chosen",
                                [] {
                                    auto* combo = qobject_cast<QComboBox*>(
                                        TPupil::FindNow(W::Named("ColorCBX").In("GetPosForm")));
                                    return combo != nullptr && combo->currentIndex() == 1;
                                }),
                  "the pupil plays Black");
    pupil.Check(pupil.Gui([] {
        QWidget* yours = TPupil::FindNow(W::Named("RBT1").In("GetPosForm"));
        return yours != nullptr && yours->property("checked").toBool();
    }),
                "\"The 1st move is: Yours\" stays checked");
    pupil.Click(W::Named("btOK").In("GetPosForm"));
    pupil.Require(pupil.WaitNoModal(), "the set-up dialog closes");
    // The computer's first move shows in the notation before the pupil's turn.
    const bool moved = pupil.WaitFor(
        "White's first move by the computer",
        [&] {
            return pupil.Text(kMessageBlack) == "Your move..." &&
                   pupil.Text(W::Named("theChessList")).contains(QLatin1String("1."));
        },
        120000);
    pupil.Check(moved, "the computer plays White's first move: " +
                           pupil.Text(W::Named("theChessList")).toStdString());
    pupil.Shot("own-position-black-from-start");
    pupil.Click(W::Named("btExit"));
}

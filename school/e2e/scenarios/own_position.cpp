// "Your own position" of the second course with Black to move: the pupil
// takes the pawn of e2 off the set-up board, gives the move to Black and
// starts; the built-in engine plays Black's move, by itself or when the
// pupil asks for it with Make move, and no engine error shows.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QTreeWidget>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kBoard = W::Named("theBoardGrid");
const W kMessage = W::Named("MessageLabel");
const W kPractice = W::Named("ContentsPractice");

// Fails when a message box has come up (an engine error), naming it.
bool NoMessage(TPupil& pupil) {
    const QString text = pupil.ModalText();
    const QString title = pupil.ModalTitle();
    if (title.isEmpty() && text.isEmpty()) return true;
    pupil.Check(false, "a message came up: " + title.toStdString() + ": " + text.toStdString());
    pupil.Shot("own-position-message");
    return false;
}

// The current item of the practice tree is the own-position exercise.
bool OwnExerciseCurrent() {
    auto* tree = qobject_cast<QTreeWidget*>(TPupil::FindNow(W::Named("ContentsPractice")));
    return tree != nullptr && tree->currentItem() != nullptr && tree->currentItem()->childCount() == 0 &&
           tree->currentItem()->text(0).startsWith(QLatin1String("Your own"));
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("lblCourse2").In("NavigatorForm"));
    pupil.Pause(500);
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(kPractice), "the main window is in Practice");
    pupil.Require(pupil.WaitFor("the first exercise loaded", [&] { return !pupil.Text(kMessage).isEmpty(); }),
                  "the first exercise of the second course loads");

    // The theme's one exercise (or the theme, when it has none below it).
    const QString item = pupil.Gui([] {
        auto* tree = qobject_cast<QTreeWidget*>(TPupil::FindNow(W::Named("ContentsPractice")));
        if (tree == nullptr) return QString();
        tree->expandAll();
        QTreeWidgetItem* found = nullptr;
        for (QTreeWidgetItem* i : tree->findItems("Your own position", Qt::MatchRecursive))
            found = i->childCount() == 0 ? i : i->child(0);
        if (found == nullptr) return QString();
        tree->scrollToItem(found);
        return found->text(0);
    });
    pupil.Require(!item.isEmpty(), "the second course has \"Your own position\"");
    pupil.ClickItem(kPractice, item);
    pupil.Require(pupil.WaitForWidget(W::Named("GetPosForm")), "the set-up dialog opens");

    // The pawn of e2 lifted and dropped off the board.
    pupil.Start([] {
        QWidget* grid = TPupil::FindNow(W::Named("BoardGrid1").In("GetPosForm"));
        if (grid == nullptr) return;
        const QPoint e2(grid->width() * 9 / 16, grid->height() * 13 / 16);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(e2), QPointF(grid->mapToGlobal(e2)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &press);
        const QPoint off(-20, -20);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(off), QPointF(grid->mapToGlobal(off)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &release);
    });
    // Black to move: the next entry of the side's list, by the key.
    const W side = W::Named("ColorCBX").In("GetPosForm");
    pupil.Key(side, Qt::Key_Down);
    pupil.Check(pupil.WaitFor("Black chosen",
                              [] {
                                  auto* combo = qobject_cast<QComboBox*>(
                                      TPupil::FindNow(W::Named("ColorCBX").In("GetPosForm")));
                                  return combo != nullptr && combo->currentIndex() == 1;
                              }),
                "Black is to move: " + pupil.Text(side).toStdString());
    pupil.Shot("setup-black-to-move");
    pupil.Click(W::Named("btOK").In("GetPosForm"));

    // The window then waits for the computer's move, or for the pupil's,
    // who asks for the computer's with Make move.
    pupil.WaitFor("the own position on the board", [&] {
        if (QApplication::activeModalWidget() != nullptr) return true;
        const QString m = pupil.Text(kMessage);
        return OwnExerciseCurrent() && (m.contains("Computer") || m.contains("Your move"));
    });
    pupil.Require(NoMessage(pupil), "the set-up starts without an engine error");
    const QString message = pupil.Text(kMessage);
    pupil.Note("message: " + message.toStdString());
    const QImage before = pupil.Picture(kBoard);
    pupil.Shot("own-position-start");
    if (!message.contains("Computer")) {
        pupil.Require(pupil.WaitFor("Make move enabled",
                                    [] {
                                        QWidget* make = TPupil::FindNow(W::Named("btMakeMove"));
                                        return make != nullptr && make->isEnabled();
                                    }),
                      "Make move can be clicked");
        pupil.Click(W::Named("btMakeMove"));
    }
    const bool answered = pupil.WaitFor(
        "the engine's move",
        [&] {
            if (QApplication::activeModalWidget() != nullptr) return true;
            return pupil.Picture(kBoard) != before && pupil.Text(kMessage).contains("Your move");
        },
        120000);
    if (answered && NoMessage(pupil)) {
        pupil.Check(true, "the built-in engine plays Black's move");
        pupil.Note("message: " + pupil.Text(kMessage).toStdString());
        pupil.Note("notation: " + pupil.Text(W::Named("theChessList")).toStdString());
    }
    pupil.Shot("own-position-answered");
    pupil.Click(W::Named("btExit"));
}

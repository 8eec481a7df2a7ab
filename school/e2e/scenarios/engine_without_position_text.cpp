// A playing module without position text on a position with Black to move:
// the pupil adds fairymax (a WinBoard program without position text) as a
// Crafty-like module and makes it the current one, opens the play window on
// the opening question of Practice (Black to move) and asks for the
// engine's move. The engine is given the position and answers (the book may
// answer first; then the pupil plays a rook move no book holds, and the
// engine answers that by its search); the pupil is never told that the
// position cannot be given.
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kOptions = W::Named("Options");
const W kOptionPages = W::Named("PageControl1").In("Options");
const W kPracticeTree = W::Named("ContentsPractice");
const W kPlayBoard = W::Named("theBoardGrid").In("PlayForm");
constexpr const char* kFairymax = "/usr/games/fairymax";

// Replaces an edit's text as the pupil does: all selected, then typed.
void Retype(TPupil& pupil, const W& edit, const QString& text) {
    pupil.Gui([&] {
        if (auto* e = qobject_cast<QLineEdit*>(TPupil::FindNow(edit))) e->selectAll();
    });
    pupil.Type(edit, text);
}

QListWidget* ProgramList() {
    return qobject_cast<QListWidget*>(TPupil::FindNow(W::Named("lbPrograms").In("Options")));
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("btStudy").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsStudy")), "the main window is in Study");

    // fairymax added as a playing module and made the current one.
    pupil.Click(W::Named("btOptions"));
    pupil.Require(pupil.WaitForWidget(kOptionPages), "the options open");
    pupil.Require(pupil.ClickTab(kOptionPages, 3) && pupil.WaitForWidget(W::Named("edPath").In("Options")),
                  "the playing modules' page shows");
    Retype(pupil, W::Named("edName").In("Options"), "Fairy");
    Retype(pupil, W::Named("edPath").In("Options"), kFairymax);
    pupil.Gui([] {
        if (QWidget* type = TPupil::FindNow(W::Named("cbType").In("Options")))
            QMetaObject::invokeMethod(type, "setCurrentIndex", Q_ARG(int, 2));
    });
    pupil.CheckText(pupil.Text(W::Named("cbType").In("Options")), "Crafty", "the module's type");
    pupil.Click(W::Named("btAdd").In("Options"));
    const int rows = pupil.Gui([] { return ProgramList() != nullptr ? ProgramList()->count() : 0; });
    pupil.Require(rows == 2, "fairymax is added to the modules: " + std::to_string(rows) + " rows");
    // Its check box ticked: the current module.
    pupil.Gui([] {
        if (QListWidget* list = ProgramList(); list != nullptr && list->count() > 1)
            list->item(1)->setCheckState(Qt::Checked);
    });
    const bool current = pupil.Gui([] {
        QListWidget* list = ProgramList();
        return list != nullptr && list->count() > 1 && list->item(1)->checkState() == Qt::Checked &&
               list->item(0)->checkState() == Qt::Unchecked;
    });
    pupil.Check(current, "fairymax is the current module");
    pupil.Shot("fairymax-added");
    pupil.KeyToFocus(kOptions, Qt::Key_Escape);
    pupil.Require(pupil.WaitNoModal(), "the options close");

    // The opening question: Black to move.
    pupil.Click(W::Named("btPractice"));
    pupil.Require(pupil.WaitForWidget(kPracticeTree), "the main window is in Practice");
    pupil.Gui([] {
        if (auto* tree = qobject_cast<QTreeWidget*>(TPupil::FindNow(kPracticeTree))) tree->expandAll();
    });
    pupil.ClickItem(kPracticeTree, "q-open");
    pupil.Require(pupil.WaitForWidget(W::Named("btDontKnow")), "the opening question shows");

    // The play window on that position, Black at the bottom. The engine,
    // asked to move, may answer from the book; the pupil then plays a rook
    // move no book holds, and the engine must search.
    pupil.Trigger("miPlay");
    pupil.Require(pupil.WaitForWidget(kPlayBoard), "the play window opens");
    pupil.Pause(300);
    pupil.Shot("play-window-black-to-move");
    const QImage start = pupil.Picture(kPlayBoard);
    pupil.Trigger("miBoardMakeMove");
    const auto refused = [&] { return pupil.ModalText().contains("cannot be given"); };
    const bool answered = pupil.WaitFor(
        "the engine's or the book's move", [&] { return pupil.Picture(kPlayBoard) != start || refused(); },
        60000);
    pupil.Check(answered && !refused(), "Black's move is played: " + pupil.ModalText().toStdString());
    // The board once the move has settled.
    QImage settled = pupil.Picture(kPlayBoard);
    for (int look = 0; look < 50; ++look) {
        pupil.Pause(300);
        const QImage now = pupil.Picture(kPlayBoard);
        if (now == settled) break;
        settled = now;
    }
    pupil.Shot("engine-moves-with-black");
    // A rook move no book holds: the engine must search, on the game's board.
    pupil.Drag(kPlayBoard, "h1", "g1", true);
    const QImage afterPupil = pupil.Picture(kPlayBoard);
    pupil.Check(afterPupil != settled, "the pupil's move is played");
    const bool searched = pupil.WaitFor(
        "the engine's reply", [&] { return pupil.Picture(kPlayBoard) != afterPupil || refused(); }, 60000);
    pupil.Note("message: " + pupil.ModalText().toStdString());
    pupil.Check(searched && !refused(), "the engine answers the pupil's move");
    pupil.Shot("engine-answers-the-pupil");
    pupil.KeyToFocus(W::Named("PlayForm"), Qt::Key_Escape);
    pupil.WaitFor("the play window closed", [] { return TPupil::FindNow(W::Named("PlayForm")) == nullptr; });
    pupil.Check(pupil.WaitNoModal(5000), "no window is left open");
    pupil.Click(W::Named("btExit"));
}

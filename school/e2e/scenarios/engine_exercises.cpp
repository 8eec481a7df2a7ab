// Every exercise of the second course played against the built-in engine:
// e-kq, e-kr and "Your own position" from the set-up dialog's start. Each
// starts without an engine error, the pupil moves with the mouse, and the
// engine answers on the board and in the notation.
#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTreeWidget>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kBoard = W::Named("theBoardGrid");
const W kMessage = W::Named("MessageLabel");
const W kPractice = W::Named("ContentsPractice");
const W kNotation = W::Named("theChessList");

// A message box on top (an engine error) fails the check, named.
bool NoMessage(TPupil& pupil, const std::string& exercise) {
    const QString title = pupil.ModalTitle();
    const QString text = pupil.ModalText();
    if (title.isEmpty() && text.isEmpty()) return true;
    pupil.Check(false, exercise + ": a message came up: " + title.toStdString() + ": " + text.toStdString());
    pupil.Shot(exercise + "-message");
    pupil.EscapeModal();
    return false;
}

// Black's answer to White's first move stands in the notation ("1.♕h5
// ♔d6": the pieces as figurines).
bool BlackAnswered(const QString& notation) {
    static const QRegularExpression answered(R"(1\.\s*\S+\s+\S*[a-h][1-8])");
    return answered.match(notation).hasMatch();
}

// The pupil plays `from`-`to` and the engine must answer.
void PlayAgainstEngine(TPupil& pupil, const std::string& exercise, const char* from, const char* to) {
    pupil.Require(pupil.WaitFor(exercise + " waits for the pupil",
                                [&] {
                                    return QApplication::activeModalWidget() != nullptr ||
                                           pupil.Text(kMessage) == "Your move...";
                                }),
                  exercise + " starts");
    if (!NoMessage(pupil, exercise)) return;
    const QImage start = pupil.Picture(kBoard);
    pupil.Drag(kBoard, from, to);
    const bool answered = pupil.WaitFor(
        exercise + ": the engine's answer",
        [&] {
            if (QApplication::activeModalWidget() != nullptr) return true;
            return BlackAnswered(pupil.Text(kNotation)) && pupil.Text(kMessage) == "Your move...";
        },
        60000);
    const QString notation = pupil.Text(kNotation).simplified();
    pupil.Note(exercise + ": " + notation.toStdString());
    pupil.Shot(exercise + "-answered");
    if (!answered || !NoMessage(pupil, exercise)) {
        pupil.Check(false, exercise + ": the engine answers " + from + "-" + to);
        return;
    }
    pupil.Check(pupil.Picture(kBoard) != start, exercise + ": the board shows both moves");
    pupil.Check(true, exercise + ": the engine answers " + from + "-" + to + ": " + notation.toStdString());
}

// The leaf of the practice tree named `name` (a theme's one exercise).
QString Exercise(TPupil& pupil, const QString& name) {
    return pupil.Gui([&] {
        auto* tree = qobject_cast<QTreeWidget*>(TPupil::FindNow(kPractice));
        if (tree == nullptr) return QString();
        tree->expandAll();
        for (QTreeWidgetItem* i : tree->findItems(name, Qt::MatchRecursive)) {
            QTreeWidgetItem* leaf = i->childCount() == 0 ? i : i->child(0);
            tree->scrollToItem(leaf);
            return leaf->text(0);
        }
        return QString();
    });
}

// Leaving a begun exercise for another is asked first: the pupil goes on.
void QuitBegun(TPupil& pupil) {
    const QString quit = "You are solving the exercise. Quit exercise?";
    if (pupil.Poll([&] { return pupil.ModalText().contains(quit); }, 1500)) {
        pupil.Click(W::Named("Bt1"));
        pupil.WaitNoModal();
    }
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("lblCourse2").In("NavigatorForm"));
    pupil.Pause(500);
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(kPractice), "the main window is in Practice");
    pupil.Note("course 2:\n" + pupil.Items(kPractice, true).toStdString());

    struct TEngineExercise {
        const char* Name;
        const char* From;
        const char* To;
    };
    // White's first moves give check along the fifth rank.
    for (const TEngineExercise& e :
         {TEngineExercise{"e-kq", "h1", "h5"}, TEngineExercise{"e-kr", "a1", "a5"}}) {
        const QString item = Exercise(pupil, e.Name);
        if (!pupil.Check(item == e.Name, std::string("the course has ") + e.Name)) continue;
        pupil.ClickItem(kPractice, item);
        QuitBegun(pupil);
        PlayAgainstEngine(pupil, e.Name, e.From, e.To);
    }

    // The pupil's own position: the set-up dialog's start, White to move.
    const QString own = Exercise(pupil, "Your own position");
    pupil.Require(!own.isEmpty(), "the course has \"Your own position\"");
    pupil.ClickItem(kPractice, own);
    QuitBegun(pupil);
    pupil.Require(pupil.WaitForWidget(W::Named("GetPosForm")), "the set-up dialog opens");
    pupil.Click(W::Named("btOK").In("GetPosForm"));
    pupil.Require(pupil.WaitFor("the set-up dialog closed",
                                [] { return TPupil::FindNow(W::Named("GetPosForm")) == nullptr; }),
                  "OK closes the set-up dialog");
    PlayAgainstEngine(pupil, "own-position", "e2", "e4");
    pupil.Click(W::Named("btExit"));
}

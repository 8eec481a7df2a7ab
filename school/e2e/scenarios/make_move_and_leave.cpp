// "Make move" and leaving a begun exercise, against the built-in engine.
// The pupil's own position White Ka1 Re2, Black Ke8 with Black to move:
// 1... Kd7, the engine's answer, then Make move plays Black's move for the
// pupil and the engine answers for White, so the pupil moves Black again.
// e-kr begun (1. Ke2 and the answer), then "Queen and king" clicked: the
// program asks before storing e-kr as failed; No keeps e-kr and the users
// file as they were, Yes stores it. The same question in the first course
// (m1-2 after a wrong move, m1-1 clicked). Exit in the middle of e-kq stores
// nothing of it and so asks nothing: the program ends.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTreeWidget>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kBoardM = W::Named("theBoardGrid");
const W kMessageM = W::Named("MessageLabel");
const W kPracticeM = W::Named("ContentsPractice");
const W kNotationM = W::Named("theChessList");
const W kSetUpBoardM = W::Named("BoardGrid1").In("GetPosForm");
const W kSetUpPaletteM = W::Named("PlayPalette1").In("GetPosForm");
const QString kQuit = "You are solving the exercise. Quit exercise?";
bool flippedM = false;  // the own position's board shows Black at the bottom

QByteArray UsersFileM(TPupil& pupil) {
    QFile file(QString::fromStdString(pupil.Folder() + "/program/USERS.DAT"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The squares of the moves in the notation, in order.
QStringList MoveSquares(TPupil& pupil) {
    QStringList squares;
    static const QRegularExpression square("[a-h][1-8]");
    auto it = square.globalMatch(pupil.Text(kNotationM));
    while (it.hasNext()) squares << it.next().captured(0);
    return squares;
}

// The pupil's turn after the engine: "Your move..." with `plies` moves listed.
bool PupilsTurnAfter(TPupil& pupil, int plies, const std::string& what) {
    return pupil.Check(pupil.WaitFor(
                           what,
                           [&] {
                               return QApplication::activeModalWidget() == nullptr &&
                                      pupil.Text(kMessageM) == "Your move..." &&
                                      MoveSquares(pupil).size() == plies;
                           },
                           120000),
                       what + ": " + pupil.Text(kNotationM).simplified().toStdString());
}

// The item of the practice tree whose text starts with `text`, expanded.
QString PracticeItem(TPupil& pupil, const QString& text) {
    return pupil.Gui([&] {
        auto* tree = qobject_cast<QTreeWidget*>(TPupil::FindNow(kPracticeM));
        if (tree == nullptr) return QString();
        tree->expandAll();
        for (QTreeWidgetItem* i : tree->findItems(text, Qt::MatchRecursive | Qt::MatchStartsWith))
            if (i->childCount() == 0) {
                tree->scrollToItem(i);
                return i->text(0);
            }
        return QString();
    });
}

QString CurrentItem() {
    auto* tree = qobject_cast<QTreeWidget*>(TPupil::FindNow(kPracticeM));
    return tree != nullptr && tree->currentItem() != nullptr ? tree->currentItem()->text(0) : QString();
}

// The question to quit, answered with `button` (Bt1 Yes, Bt2 No).
bool AnswerQuit(TPupil& pupil, const char* button, const std::string& what) {
    if (!pupil.Check(pupil.WaitFor(
                         what, [&] { return pupil.ModalText().contains(kQuit); }, 5000),
                     what + ": the program asks before leaving"))
        return false;
    pupil.Shot(what);
    pupil.Click(W::Named(button));
    return pupil.WaitNoModal();
}

// From the navigator (opened from the tool bar, or the one at the start) to
// the course's Practice, and an exercise of it waiting for the pupil.
void ToCourse(TPupil& pupil, bool open, const char* course, const char* exercise) {
    if (open) pupil.Click(W::Named("btNavigator"));
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens");
    pupil.Click(W::Named(course).In("NavigatorForm"));
    pupil.Pause(500);
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(kPracticeM), std::string(course) + " in Practice");
    if (*exercise == '\0') return;
    pupil.ClickItem(kPracticeM, PracticeItem(pupil, exercise));
    pupil.Require(pupil.WaitFor(std::string(exercise) + " waits",
                                [&] { return pupil.Text(kMessageM) == "Your move..."; }),
                  std::string(exercise) + " waits for the pupil");
}

void MakeMoveGoesOn(TPupil& pupil) {
    pupil.ClickItem(kPracticeM, PracticeItem(pupil, "Your own position"));
    pupil.Require(pupil.WaitForWidget(W::Named("GetPosForm")), "the set-up dialog opens");
    pupil.Click(W::Named("btClear").In("GetPosForm"));
    // Palette: black p n b r q k on the top row, white below.
    for (const auto& [col, row, square] : {std::tuple{5, 1, "a1"}, {3, 1, "e2"}, {5, 0, "e8"}}) {
        pupil.ClickCell(kSetUpPaletteM, col, row, 7, 2);
        pupil.ClickSquare(kSetUpBoardM, square);
    }
    pupil.Key(W::Named("ColorCBX").In("GetPosForm"), Qt::Key_Down);
    pupil.WaitFor("Black to move", [] {
        auto* combo = qobject_cast<QComboBox*>(TPupil::FindNow(W::Named("ColorCBX").In("GetPosForm")));
        return combo != nullptr && combo->currentIndex() == 1;
    });
    pupil.Click(W::Named("btOK").In("GetPosForm"));
    pupil.Require(
        pupil.WaitFor("the position taken", [] { return !TPupil::FindNow(W::Named("GetPosForm")); }),
        "the position is taken");
    pupil.Require(
        pupil.WaitFor("the pupil's first move", [&] { return pupil.Text(kMessageM) == "Your move..."; }),
        "Black, the pupil's side, is to move");
    // Black's side may be turned to the bottom: the drag that moves the king.
    for (const bool flipped : {true, false}) {
        pupil.Drag(kBoardM, "e8", "d7", flipped);
        if (pupil.Poll([&] { return !MoveSquares(pupil).isEmpty(); }, 1500)) {
            flippedM = flipped;
            break;
        }
    }
    if (!PupilsTurnAfter(pupil, 2, "the engine answers 1... Kd7")) return;
    pupil.Click(W::Named("btMakeMove"));
    if (!PupilsTurnAfter(pupil, 4, "Make move: Black's move made, White's answered")) return;
    pupil.Shot("make-move-answered");
    // The black king stands where Make move put it: the pupil moves it on.
    const QStringList squares = MoveSquares(pupil);
    const QString king = squares[2];
    const QImage before = pupil.Picture(kBoardM);
    for (const char* step : {"-1-1", "+1-1", "-1+1", "+1+1", "+0-1", "+0+1", "-1+0", "+1+0"}) {
        const char file = static_cast<char>(king[0].toLatin1() + (step[0] == '-' ? -1 : 1) * (step[1] - '0'));
        const char rank = static_cast<char>(king[1].toLatin1() + (step[2] == '-' ? -1 : 1) * (step[3] - '0'));
        if (file < 'a' || file > 'h' || rank < '1' || rank > '8') continue;
        pupil.Drag(kBoardM, king.toStdString(), std::string{file, rank}, flippedM);
        if (pupil.Poll([&] { return MoveSquares(pupil).size() >= 5; }, 1500)) break;
    }
    pupil.Check(MoveSquares(pupil).size() >= 5 && pupil.Picture(kBoardM) != before,
                "after Make move the pupil moves Black's king on");
    PupilsTurnAfter(pupil, 6, "and the engine answers it");
    pupil.Shot("make-move-pupil-went-on");
}

void LeaveEngineExercise(TPupil& pupil) {
    pupil.ClickItem(kPracticeM, PracticeItem(pupil, "e-kr"));
    pupil.Require(pupil.WaitFor("e-kr waits", [&] { return pupil.Text(kMessageM) == "Your move..."; }),
                  "e-kr waits for the pupil");
    pupil.Drag(kBoardM, "e1", "e2");
    PupilsTurnAfter(pupil, 2, "e-kr: the engine answers 1. Ke2");
    const QByteArray before = UsersFileM(pupil);
    pupil.ClickItem(kPracticeM, PracticeItem(pupil, "e-kq"));
    AnswerQuit(pupil, "Bt2", "leaving-e-kr-no");
    pupil.Check(pupil.Gui([] { return CurrentItem(); }) == "e-kr", "No: e-kr stays the exercise in hand");
    pupil.Check(UsersFileM(pupil) == before, "No: nothing stored");
    pupil.ClickItem(kPracticeM, PracticeItem(pupil, "e-kq"));
    AnswerQuit(pupil, "Bt1", "leaving-e-kr-yes");
    pupil.Check(pupil.WaitFor("e-kq selected", [] { return CurrentItem() == "e-kq"; }), "Yes: e-kq comes");
    pupil.Check(UsersFileM(pupil) != before, "Yes: e-kr is stored");
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    {
        ToCourse(pupil, false, "lblCourse2", "");
        MakeMoveGoesOn(pupil);
        LeaveEngineExercise(pupil);

        // The first course: m1-2 begun with a wrong move, m1-1 clicked.
        ToCourse(pupil, true, "lblCourse1", "m1-2");
        pupil.Drag(kBoardM, "c1", "c2");
        pupil.WaitFor("Bad move", [&] { return pupil.Text(kMessageM) == "Bad move"; });
        pupil.ClickItem(kPracticeM, PracticeItem(pupil, "m1-1"));
        AnswerQuit(pupil, "Bt2", "leaving-m1-2-no");
        pupil.Check(pupil.Gui([] { return CurrentItem(); }) == "m1-2", "No: m1-2 stays");

        // Back to e-kq of the second course; begun, then Exit.
        ToCourse(pupil, true, "lblCourse2", "e-kq");
        pupil.Drag(kBoardM, "h1", "h4");
        PupilsTurnAfter(pupil, 2, "e-kq: the engine answers 1. Qh4");
        // Exit stops the game without storing it: no question holds the
        // program, which ends.
        pupil.Click(W::Named("btExit"));
    }
}

// A test that adds up: every exercise of the course drawn, four worked as a
// pupil works them (setup1 set up at once, m1-3 solved after one wrong drop,
// m1-1 solved, m1-2 begun with a wrong drop), then Test Stop. Each worked
// exercise ends (m1-2 with the test), is counted and scored; the results window shows the count done from the candidates, the
// points earned of the whole test's points and the mean of the exercises'
// performances. The record is in the users file while the results show: the
// program is killed there, and started again the test and its exercises are
// still there. A finished exercise cannot be chosen again: clicked, or
// reached with the arrow keys, the tree keeps the exercise in hand
// highlighted.
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QTreeWidget>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kTestTree = W::Named("ContentsTest");
const W kBoardT = W::Named("theBoardGrid");
const W kMessageT = W::Named("MessageLabel");
const W kSetUpBoardT = W::Named("BoardGrid1").In("QuestPosForm");
const W kSetUpPaletteT = W::Named("PlayPalette1").In("QuestPosForm");

// The points of each exercise of the demo course's Practice contents.
const QMap<QString, int> kMaxPoints = {{"m1-1", 10},     {"m1-2", 10},    {"m1-3", 10},   {"m1-4", 10},
                                       {"m2-1", 20},     {"m2-2", 20},    {"t-fork", 20}, {"q-open", 10},
                                       {"q-square", 20}, {"q-count", 10}, {"setup1", 10}};

QByteArray UsersFileT(TPupil& pupil) {
    QFile file(QString::fromStdString(pupil.Folder() + "/program/USERS.DAT"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ToPracticeT(TPupil& pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsPractice")), "the main window shows Practice");
}

bool SetUpShown() {
    return TPupil::FindNow(W::Named("QuestPosForm")) != nullptr;
}

// The exercise's rating as the information panel shows it ("ELO=1234").
int ShownElo(TPupil& pupil) {
    const QString text = pupil.Text(W::Named("lblELOinfo"));
    const QRegularExpressionMatch m = QRegularExpression("(\\d+)\\s*$").match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// setup1's position (k1Q5/8/1K6/8/8/8/8/8) set up right at once. Palette:
// black p n b r q k on the top row, white below.
void SetUpSetup1(TPupil& pupil) {
    pupil.Require(pupil.WaitFor("setup1's set-up dialog", [] { return SetUpShown(); }),
                  "setup1 asks for its position");
    pupil.ClickCell(kSetUpPaletteT, 5, 0, 7, 2);
    pupil.ClickSquare(kSetUpBoardT, "a8");
    pupil.ClickCell(kSetUpPaletteT, 4, 1, 7, 2);
    pupil.ClickSquare(kSetUpBoardT, "c8");
    pupil.ClickCell(kSetUpPaletteT, 5, 1, 7, 2);
    pupil.ClickSquare(kSetUpBoardT, "b6");
    pupil.Shot("setup1-set-up");
    pupil.Click(W::Named("btOK").In("QuestPosForm"));
    pupil.Check(pupil.WaitFor("the set-up dialog closed", [] { return !SetUpShown(); }),
                "the right position closes the dialog");
}

// A drag made again until the program takes it (a new message or board).
void DragTaken(TPupil& pupil, const char* from, const char* to) {
    for (int tries = 0; tries < 20; ++tries) {
        const QImage before = pupil.Picture(kBoardT);
        const QString message = pupil.Text(kMessageT);
        pupil.Drag(kBoardT, from, to);
        if (pupil.Poll([&] { return pupil.Text(kMessageT) != message; }, 1500)) return;
        if (pupil.Picture(kBoardT) != before) return;
    }
}

// The test tree's highlighted rows and its current row.
QString Highlighted(TPupil& pupil) {
    return pupil.Gui([] {
        auto* tree = qobject_cast<QTreeWidget*>(TPupil::FindNow(kTestTree));
        if (tree == nullptr) return QString();
        QStringList rows;
        for (const QTreeWidgetItem* item : tree->selectedItems()) rows << item->text(0);
        return rows.join(',') + " / " + (tree->currentItem() ? tree->currentItem()->text(0) : QString());
    });
}

// `done` was finished in this test: a click on it keeps the exercise in
// hand; from a neighbour that was not, the arrow key towards it keeps the
// neighbour. Each time the highlight stays where the pupil works. Gives the
// exercise left in hand.
QString CheckFinishedRefused(TPupil& pupil, const QStringList& drawn, const QString& inHand,
                             const QString& done, const QStringList& finished) {
    pupil.ClickItem(kTestTree, done);
    pupil.Pause(500);
    pupil.CheckText(Highlighted(pupil), inHand + " / " + inHand, "a click on finished " + done.toStdString());
    qsizetype at = -1;
    for (qsizetype i = 0; i < drawn.size(); ++i)
        if (drawn[i].trimmed() == done) at = i;
    for (const qsizetype n : {at - 1, at + 1}) {
        if (n < 0 || n >= drawn.size() || finished.contains(drawn[n].trimmed())) continue;
        const QString neighbour = drawn[n].trimmed();
        pupil.ClickItem(kTestTree, neighbour);
        pupil.Pause(800);
        pupil.Key(kTestTree, n > at ? Qt::Key_Up : Qt::Key_Down);
        pupil.Pause(500);
        pupil.CheckText(
            Highlighted(pupil), neighbour + " / " + neighbour,
            "an arrow key from " + neighbour.toStdString() + " onto finished " + done.toStdString());
        pupil.Shot("finished-refused");
        return neighbour;
    }
    return inHand;
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    if (TPupil::Run() == 1) {
        ToPracticeT(pupil);
        pupil.Click(W::Named("btTest"));
        pupil.Require(pupil.WaitForWidget(W::Named("TestParamsForm")), "the test parameters open");
        pupil.Click(W::Named("RBT1"));
        pupil.Click(W::Named("Rbg1"));
        for (const auto& [edit, value] : {std::pair{"TestELOfrom", "0"}, std::pair{"TestELOto", "3000"}}) {
            pupil.Gui([&] {
                if (auto* e = qobject_cast<QLineEdit*>(TPupil::FindNow(W::Named(edit)))) e->clear();
            });
            pupil.Type(W::Named(edit), value);
        }
        pupil.Key(W::Named("TestNumGamesTB"), Qt::Key_End);
        pupil.WaitFor("every exercise a candidate", [&] {
            return pupil.Text(W::Named("TestNGamesLbl")) == QString::number(kMaxPoints.size());
        });
        pupil.Shot("test-parameters");
        pupil.Click(W::Named("TestStartBtn"));
        // The first exercise drawn may be setup1, which asks at once.
        pupil.WaitFor("the test's first exercise",
                      [&] { return SetUpShown() || !pupil.Text(kMessageT).isEmpty(); });
        QMap<QString, int> elo;
        if (pupil.Gui([] { return SetUpShown(); })) {
            elo["setup1"] = ShownElo(pupil);
            SetUpSetup1(pupil);
        }
        pupil.Require(pupil.WaitForWidget(kTestTree), "the test's contents show");
        const QStringList drawn = pupil.Items(kTestTree).split('\n', Qt::SkipEmptyParts);
        pupil.Note("drawn: " + drawn.join(", ").toStdString());
        pupil.Check(drawn.size() == kMaxPoints.size(), "every exercise of the course is drawn");

        if (!elo.contains("setup1")) {
            pupil.ClickItem(kTestTree, "setup1");
            pupil.Gui([] {});
            elo["setup1"] = ShownElo(pupil);
            SetUpSetup1(pupil);
        }
        pupil.WaitFor("setup1 ends", [&] { return pupil.Text(kMessageT).startsWith("Good answer!"); });
        pupil.Shot("setup1-done");

        pupil.ClickItem(kTestTree, "m1-3");
        pupil.Require(pupil.WaitFor("m1-3 waits", [&] { return pupil.Text(kMessageT) == "Your move..."; }),
                      "m1-3 waits for the pupil's move");
        elo["m1-3"] = ShownElo(pupil);
        DragTaken(pupil, "g5", "e4");
        pupil.WaitFor("Bad move", [&] { return pupil.Text(kMessageT) == "Bad move"; });
        // The right move at once, while the first error's help (its markers) comes.
        DragTaken(pupil, "g5", "f7");
        pupil.Check(pupil.WaitFor("m1-3 ends",
                                  [&] {
                                      const QString m = pupil.Text(kMessageT);
                                      return m == "End of exercise" || m == "End of test";
                                  }),
                    "m1-3 solved after one wrong drop ends");
        pupil.Shot("m1-3-done");

        pupil.ClickItem(kTestTree, "m1-1");
        pupil.Require(pupil.WaitFor("m1-1 waits", [&] { return pupil.Text(kMessageT) == "Your move..."; }),
                      "m1-1 waits for the pupil's move");
        elo["m1-1"] = ShownElo(pupil);
        DragTaken(pupil, "d1", "d8");
        pupil.Check(pupil.WaitFor("m1-1 ends", [&] { return pupil.Text(kMessageT) == "End of exercise"; }),
                    "m1-1 ends");
        const QString inHand = CheckFinishedRefused(pupil, drawn, "m1-1", "m1-3", {"setup1", "m1-3", "m1-1"});

        // m1-2 begun with a wrong move and left at Test Stop: it ends there,
        // with no point.
        // An unfinished neighbour of m1-3 left in hand also says "Your
        // move...": unless it is m1-2 itself, m1-2 is there when its board
        // has come too.
        const auto leftBoard = pupil.Picture(kBoardT);
        pupil.ClickItem(kTestTree, "m1-2");
        pupil.Require(pupil.WaitFor("m1-2 waits",
                                    [&] {
                                        return pupil.Text(kMessageT) == "Your move..." &&
                                               (inHand == "m1-1" || inHand == "m1-2" ||
                                                pupil.Picture(kBoardT) != leftBoard);
                                    }),
                      "m1-2 waits for the pupil's move");
        elo["m1-2"] = ShownElo(pupil);
        DragTaken(pupil, "c1", "c2");
        pupil.WaitFor("Bad move", [&] { return pupil.Text(kMessageT) == "Bad move"; });

        // setup1 10 of 10 (100 %), m1-3 5 of 10 (one error halves the move's
        // points: 50 %), m1-1 10 of 10, m1-2 0 of 10: 25 points of the test's
        // 150. The performance of an exercise is its rating at 50 %, its
        // rating + 735 at 100 % and - 735 at 0 %; the test's rating is
        // their mean.
        int max = 0;
        for (const QString& name : drawn) max += kMaxPoints.value(name.trimmed());
        const int success = 25 * 100 / max;
        const int rating = (elo["setup1"] + 735 + elo["m1-3"] + elo["m1-1"] + 735 + elo["m1-2"] - 735) / 4;
        pupil.Note("ratings: setup1 " + std::to_string(elo["setup1"]) + ", m1-3 " +
                   std::to_string(elo["m1-3"]) + ", m1-1 " + std::to_string(elo["m1-1"]) + ", m1-2 " +
                   std::to_string(elo["m1-2"]));

        const QByteArray before = UsersFileT(pupil);
        pupil.Click(W::Named("TestStopBtn"));
        pupil.Require(pupil.WaitForWidget(W::Named("TestResultForm")), "the test results show");
        pupil.CheckText(pupil.Text(W::Named("lblNumberValue")), QString("4 from %1").arg(drawn.size()),
                        "four worked of the candidates");
        pupil.CheckText(pupil.Text(W::Named("lblSuccessValue")), QString("%1%").arg(success),
                        "25 points of the test's points");
        pupil.CheckText(pupil.Text(W::Named("lblELOValue")), QString::number(rating),
                        "the mean of the four performances");
        pupil.Check(UsersFileT(pupil) != before, "the users file holds the test while its results show");
        pupil.Shot("test-results");
        pupil.KillAndRestart();
    }
    ToPracticeT(pupil);
    pupil.Click(W::Named("btStatistics"));
    pupil.Require(pupil.WaitForWidget(W::Named("StatisticsForm")), "the statistics open");
    pupil.Click(W::Named("btTest").In("StatisticsForm"));
    pupil.Require(pupil.WaitForWidget(W::Named("TestResultForm")), "the test results open after the kill");
    pupil.CheckText(pupil.Text(W::Named("lblTest")), "Test 1", "the killed program's test is kept");
    pupil.CheckContains(pupil.Text(W::Named("lblNumberValue")), "4 from ", "with its four exercises");
    pupil.Shot("test-results-after-kill");
    pupil.Click(W::Named("btOK").In("TestResultForm"));
    pupil.WaitFor("the test results closed", [] { return !TPupil::FindNow(W::Named("TestResultForm")); });
    pupil.Click(W::Named("btCancel").In("StatisticsForm"));
    pupil.WaitNoModal();
    // The exercises worked in the test are stored as the pupil's.
    for (const auto& [name, stored] :
         {std::pair{"m1-3", " has been solved by user "}, std::pair{"m1-1", " has been solved by user "},
          std::pair{"m1-2", " has not been solved correctly by user "}}) {
        pupil.ClickItem(W::Named("ContentsPractice"), name);
        pupil.WaitFor(std::string(name) + "'s message",
                      [&] { return pupil.Text(kMessageT).startsWith(QString(name) + " has"); });
        pupil.CheckContains(pupil.Text(kMessageT), QString(name) + stored,
                            std::string(name) + " worked in the test is stored");
    }
    pupil.Click(W::Named("btExit"));
}

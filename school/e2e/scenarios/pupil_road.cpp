// The pupil's road through the demo course, as a pupil walks it with the
// mouse: from the navigator to Practice; m1-1 solved; m1-2 failed through
// every stage of help (markers, the scripted hint, the blinking square, the
// move played by the program); the marks of both; Study with the comments of
// the opposition; the practice results; a test started with the dialog's
// defaults, a question before quitting it, the test finished and scored; an
// engine game from a position set up by the pupil; Exit.
#include <QImage>
#include <map>
#include <set>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kBoard = W::Named("theBoardGrid");
const W kPractice = W::Named("ContentsPractice");
const W kStudy = W::Named("ContentsStudy");
const W kTest = W::Named("ContentsTest");
const W kMessage = W::Named("MessageLabel");
const W kTask = W::Named("lblTask");

// Waits until the message label reads `text`.
bool WaitForMessage(TPupil& pupil, const QString& text, int ms = 20000) {
    return pupil.WaitFor(
        "the message \"" + text.toStdString() + "\"", [&] { return pupil.Text(kMessage) == text; }, ms);
}

// Waits for a modal dialog whose labels hold `part`, then presses its
// button named `button`.
void Answer(TPupil& pupil, const QString& part, const QString& button) {
    if (!pupil.WaitFor("a question with \"" + part.toStdString() + "\"",
                       [&] { return pupil.ModalText().contains(part); }))
        return;
    pupil.Check(true, "asked: " + pupil.ModalText().toStdString());
    pupil.Click(W::Named(button));
    pupil.WaitNoModal();
}

// The first move of each mate in one, as the pupil drags it.
struct TSolution {
    const char* From;
    const char* To;
    bool Flipped;
};
const std::map<QString, TSolution> kMatesInOne = {
    {"m1-1", {"d1", "d8", false}},
    {"m1-2", {"c1", "c8", false}},
    {"m1-3", {"g5", "f7", false}},
    {"m1-4", {"d8", "d1", true}},  // Black to move: the board turns
};

void ToPractice(TPupil& pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Shot("00-navigator");
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(kPractice), "the main window shows the Practice contents");
    pupil.Note("Practice contents:\n" + pupil.Items(kPractice).toStdString());
}

void SolveM11(TPupil& pupil) {
    pupil.ClickItem(kPractice, "m1-1");
    pupil.Require(WaitForMessage(pupil, "Your move..."), "m1-1 waits for the pupil's move");
    pupil.CheckText(pupil.Text(kTask), "White mates in one.", "m1-1's task line");
    pupil.Drag(kBoard, "d1", "d8");
    pupil.Require(WaitForMessage(pupil, "End of exercise"), "m1-1 is solved");
    pupil.Shot("01-m1-1-solved");
}

// m1-2: four wrong queen moves, each met by the next stage of help.
void FailM12(TPupil& pupil) {
    pupil.ClickItem(kPractice, "m1-2");
    pupil.Require(WaitForMessage(pupil, "Your move..."), "m1-2 waits for the pupil's move");
    const QImage c8 = pupil.SquarePicture(kBoard, "c8");

    pupil.Drag(kBoard, "c1", "c2");
    WaitForMessage(pupil, "Bad move");
    pupil.WaitFor("a marker on c8", [&] { return pupil.SquarePicture(kBoard, "c8") != c8; });
    pupil.Shot("02-m1-2-first-error-marker");

    pupil.Drag(kBoard, "c1", "c3");
    WaitForMessage(pupil, "The queen mates on the back rank.");
    pupil.Shot("03-m1-2-second-error-hint");

    const QImage c1 = pupil.SquarePicture(kBoard, "c1");
    pupil.Drag(kBoard, "c1", "c4");
    WaitForMessage(pupil, "Bad move");
    std::set<qint64> seen;
    for (int i = 0; i < 12; ++i) {
        const QImage now = pupil.SquarePicture(kBoard, "c1");
        seen.insert(now == c1 ? 0 : now.cacheKey());
        if (i == 1) pupil.Shot("04-m1-2-third-error-blink");
        pupil.Pause(100);
    }
    pupil.Check(seen.size() >= 2, "the queen's square c1 blinks after the third error");

    // A drop made while the square still blinks is not taken: made again
    // until the program takes it.
    const QString third = pupil.Text(kMessage);
    for (int tries = 0; tries < 40; ++tries) {
        pupil.Drag(kBoard, "c1", "c5");
        if (pupil.Poll([&] { return pupil.Text(kMessage) != third; }, 1000)) break;
    }
    WaitForMessage(pupil, "Exercise has not been solved correctly");
    pupil.Shot("05-m1-2-fourth-error-played");

    const QImage solved = pupil.ItemIcon(kPractice, "m1-1");
    const QImage failed = pupil.ItemIcon(kPractice, "m1-2");
    const QImage untouched = pupil.ItemIcon(kPractice, "m1-3");
    pupil.Check(!solved.isNull() && !failed.isNull(), "m1-1 and m1-2 carry marks");
    pupil.Check(solved != failed, "the failed m1-2 carries another mark than the solved m1-1");
    pupil.Check(failed != untouched, "the failed m1-2 carries another mark than the untouched m1-3");
}

void StudyOpposition(TPupil& pupil) {
    pupil.Click(W::Named("btStudy"));
    pupil.Require(pupil.WaitForWidget(kStudy), "Study shows its contents");
    pupil.Note("Study contents:\n" + pupil.Items(kStudy).toStdString());
    pupil.ClickItem(kStudy, "s-opposition");
    pupil.WaitFor("the opposition's notation",
                  [&] { return pupil.Text(W::Named("theChessList")).contains("face to face"); });
    pupil.CheckContains(pupil.Text(W::Named("theChessList")),
                        "The kings stand face to face: White takes the opposition.",
                        "the opposition's comment");
    pupil.Shot("06-study-opposition");
}

void PracticeResults(TPupil& pupil) {
    pupil.Click(W::Named("btStatistics"));
    pupil.Require(pupil.WaitForWidget(W::Named("StatisticsForm")), "the statistics open");
    pupil.Click(W::Named("BtPractice").In("StatisticsForm"));
    pupil.Require(pupil.WaitForWidget(W::Named("PractResultForm")), "the practice results open");
    const W contents = W::Named("Contents").In("PractResultForm");
    pupil.ClickItem(contents, "Mates in one");
    // One solved, one failed: the failure is not counted as solved.
    const QString counts = "Solved: 1 from 4 Success: 50%";
    pupil.WaitFor("the theme's counts", [&] { return pupil.Texts(W::Named("pnlUserThemeInfo")) == counts; });
    pupil.CheckText(pupil.Texts(W::Named("pnlUserThemeInfo")), counts, "the theme's counts");
    pupil.Shot("07-practice-results-theme");
    pupil.ClickItem(contents, "Mates in one", true);  // a double click opens it
    pupil.WaitFor("m1-2 shown", [&] { return pupil.Items(contents).contains("m1-2"); });
    pupil.ClickItem(contents, "m1-2");
    pupil.WaitFor("m1-2's notice", [&] {
        return pupil.Texts(W::Named("pnlUserGameInfo")).contains("Exercise has not been solved correctly");
    });
    pupil.CheckContains(pupil.Texts(W::Named("pnlUserGameInfo")), "Exercise has not been solved correctly",
                        "m1-2's notice");
    pupil.Shot("08-practice-results-m1-2");
    pupil.Click(W::Named("btCancel").In("PractResultForm"));
    pupil.WaitFor("the practice results closed",
                  [] { return !TPupil::FindNow(W::Named("PractResultForm")); });
    pupil.Click(W::Named("btCancel").In("StatisticsForm"));
    pupil.WaitNoModal();
}

// A test as the dialog opens; quitting it asked for on the way, refused.
void TakeTest(TPupil& pupil) {
    pupil.Click(W::Named("btPractice"));
    pupil.WaitForWidget(kPractice);
    pupil.ClickItem(kPractice, "m1-3");
    pupil.WaitFor("m1-3 loaded", [&] { return pupil.Text(kMessage) == "Your move..."; });
    pupil.Click(W::Named("btTest"));
    pupil.Require(pupil.WaitForWidget(W::Named("TestParamsForm")), "the test parameters open");
    pupil.WaitFor("the ELO range", [&] { return !pupil.Text(W::Named("TestELOfrom")).isEmpty(); });
    const QString texts = pupil.Texts(W::Named("TestParamsForm"));
    pupil.Note("test parameters: " + texts.toStdString());
    pupil.CheckText(pupil.Text(W::Named("TestELOfrom")) + " - " + pupil.Text(W::Named("TestELOto")),
                    "1100 - 1400", "the ELO range of the bundled settings");
    pupil.Check(!pupil.Exists(W::Named("lblStartWhy")), "Start needs no excuse");
    pupil.Shot("09-test-parameters");
    pupil.Click(W::Named("TestStartBtn"));
    pupil.Require(pupil.WaitNoModal(), "the test starts");
    pupil.Require(pupil.WaitForWidget(kTest), "the test's contents show");
    const QStringList drawn = pupil.Items(kTest).split('\n', Qt::SkipEmptyParts);
    pupil.Note("test exercises: " + drawn.join(", ").toStdString());
    pupil.Check(!drawn.isEmpty(), "the test holds exercises");

    // Test again in the middle of the test: the program asks, the pupil stays.
    pupil.Click(W::Named("btTest"));
    Answer(pupil, "You are solving the test. Quit test?", "Bt2");
    pupil.Check(pupil.Exists(kTest), "the test goes on after No");
    pupil.Shot("10-test-running");

    for (const QString& name : drawn) {
        const auto solution = kMatesInOne.find(name.trimmed());
        if (!pupil.Check(solution != kMatesInOne.end(), "a mate in one: " + name.toStdString())) continue;
        pupil.ClickItem(kTest, name.trimmed());
        if (!WaitForMessage(pupil, "Your move...")) continue;
        pupil.Drag(kBoard, solution->second.From, solution->second.To, solution->second.Flipped);
        pupil.WaitFor("the end of " + name.toStdString(), [&] {
            const QString m = pupil.Text(kMessage);
            return m == "End of exercise" || m == "End of test";
        });
    }
    pupil.CheckText(pupil.Text(kMessage), "End of test", "the last exercise ends the test");
    pupil.Shot("11-test-ended");
    pupil.Click(W::Named("TestStopBtn"));
    if (pupil.WaitForWidget(W::Named("TestResultForm"))) {
        const QString results = pupil.Texts(W::Named("TestResultForm"));
        pupil.Note("test results: " + results.toStdString());
        pupil.CheckContains(results,
                            "Number of exercises: " + QString::number(drawn.size()) + " from " +
                                QString::number(drawn.size()),
                            "the test's count");
        pupil.CheckContains(results, "Success: 100%", "the test's success");
        pupil.Shot("12-test-results");
        pupil.Click(W::Named("btOK").In("TestResultForm"));
        pupil.WaitNoModal();
    }
}

// Course 2 through the navigator; the pupil's own position: kings and a
// queen set up on the dialog's board, then a move against the engine.
void OwnPosition(TPupil& pupil) {
    pupil.Click(W::Named("btNavigator"));
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens");
    pupil.Click(W::Named("lblCourse2"));
    pupil.Pause(500);  // the course's contents load
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Note("course 2:\n" + pupil.Items(kPractice, true).toStdString());
    pupil.ClickItem(kPractice, "Your own position");
    if (!pupil.WaitForWidget(W::Named("GetPosForm"))) return;
    const W board = W::Named("BoardGrid1").In("GetPosForm");
    const W palette = W::Named("PlayPalette1").In("GetPosForm");
    pupil.Click(W::Named("btClear").In("GetPosForm"));
    // The palette: black pieces p n b r q k on its top row, white below.
    pupil.ClickCell(palette, 5, 1, 7, 2);
    pupil.ClickSquare(board, "e1");
    pupil.ClickCell(palette, 4, 1, 7, 2);
    pupil.ClickSquare(board, "h1");
    pupil.ClickCell(palette, 5, 0, 7, 2);
    pupil.ClickSquare(board, "e5");
    pupil.Shot("13-own-position-set-up");
    pupil.Click(W::Named("btOK").In("GetPosForm"));
    pupil.Require(pupil.WaitNoModal(), "the set-up dialog closes");
    pupil.WaitFor("the pupil's move", [&] { return pupil.Text(kMessage) == "Your move..."; });
    const QString title =
        pupil.Gui([] { return TPupil::FindNow(W::Named("theBoardGrid"))->window()->windowTitle(); });
    pupil.Check(!title.contains("1111"), "the title reads the exercise's name: " + title.toStdString());
    pupil.CheckText(pupil.Text(W::Named("lblELOinfo")), "", "no rating shows for the pupil's own position");
    pupil.Drag(kBoard, "h1", "h5");
    pupil.WaitFor(
        "the engine's reply", [&] { return pupil.Text(kMessage) == "Your move..."; }, 60000);
    pupil.Note("notation: " + pupil.Text(W::Named("theChessList")).toStdString());
    pupil.Shot("14-own-position-engine-replied");
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    ToPractice(pupil);
    SolveM11(pupil);
    FailM12(pupil);
    StudyOpposition(pupil);
    PracticeResults(pupil);
    TakeTest(pupil);
    OwnPosition(pupil);
    pupil.Click(W::Named("btExit"));
}

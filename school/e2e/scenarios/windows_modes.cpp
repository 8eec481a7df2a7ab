// The main window in each mode and the windows its exercises open, each
// shot at its smallest and a large size (a window of fixed size once):
// Study and the choice after its last theme; Practice with a question, the
// mistake that offers a variation and the variation window, the set-up task
// of a memory exercise, the choice after a theme's last exercise; the
// test's parameters, the main window in Test and the question
// before quitting the test.
#include <QApplication>
#include <QTreeView>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kBoard = W::Named("theBoardGrid");
const W kMessage = W::Named("MessageLabel");
const W kPractice = W::Named("ContentsPractice");
const W kStudy = W::Named("ContentsStudy");
const W kMain = W::Named("btOptions");

// Every theme of a contents tree opened, so that each exercise can be
// clicked.
void ExpandAll(TPupil& pupil, const W& tree) {
    pupil.Gui([&] {
        if (auto* view = qobject_cast<QTreeView*>(TPupil::FindNow(tree))) view->expandAll();
    });
    pupil.Pause(200);
}

bool WaitForYourMove(TPupil& pupil) {
    return pupil.WaitFor("\"Your move...\"", [&] { return pupil.Text(kMessage) == "Your move..."; });
}

void Study(TPupil& pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("btStudy").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(kStudy), "the main window is in Study");
    pupil.ClickItem(kStudy, "s-opposition");
    pupil.WaitFor("the opposition's notation",
                  [&] { return pupil.Text(W::Named("theChessList")).contains("face to face"); });
    pupil.ShotSizes(kMain, "main-study");
    // The theme's last example: the next one is in another theme.
    pupil.Click(W::Named("NextGameBtn"));
    if (pupil.ShootModal("next-study", "MainForm") == "NextStudyForm") {
        pupil.Click(W::Named("btStudy").In("NextStudyForm"));
        pupil.Check(pupil.WaitNoModal(5000), "Study closes the choice");
    }
}

void Practice(TPupil& pupil) {
    pupil.Click(W::Named("btPractice"));
    pupil.Require(pupil.WaitForWidget(kPractice), "the main window is in Practice");
    ExpandAll(pupil, kPractice);
    pupil.ClickItem(kPractice, "q-open");
    pupil.WaitForWidget(W::Named("btDontKnow"));
    pupil.Pause(500);
    pupil.ShotSizes(kMain, "main-practice-question");

    // t-fork: the knight's check from d6 is the course's variation.
    pupil.ClickItem(kPractice, "t-fork");
    pupil.Require(WaitForYourMove(pupil), "t-fork waits for the pupil's move");
    pupil.Drag(kBoard, "b5", "d6");
    if (pupil.WaitForWidget(W::Named("MessageBtn"))) {
        pupil.Shot("main-practice-mistake");
        pupil.Click(W::Named("MessageBtn"));
        if (pupil.ShootModal("variation", "MainForm") == "VariantForm")
            pupil.Check(pupil.EscapeModal(), "Escape closes the variation window");
    }

    // setup1: the position is shown, then the pupil sets it up from memory.
    // Leaving t-fork, begun, is asked first.
    pupil.ClickItem(kPractice, "setup1");
    if (pupil.ShootModal("quit-exercise", "MainForm", 5000) == "MsgFrm2") {
        pupil.Click(W::Named("Bt1"));
        pupil.WaitFor("the question closed", [] { return !TPupil::FindNow(W::Named("MsgFrm2")); });
    }
    if (pupil.ShootModal("set-up-task", "MainForm", 30000) == "QuestPosForm") {
        pupil.Click(W::Named("btCancel").In("QuestPosForm"));
        pupil.WaitFor("the set-up task closed", [] { return !TPupil::FindNow(W::Named("QuestPosForm")); });
        // Whatever the program asks then is shot and answered.
        if (!pupil.WaitNoModal(2000) && !pupil.ShootModal("set-up-task-after").isEmpty()) pupil.EscapeModal();
    }
    pupil.Check(pupil.WaitNoModal(5000), "the set-up task leaves no window open");

    // m1-4 is the last of its theme: the next exercise asks first.
    pupil.ClickItem(kPractice, "m1-4");
    pupil.Pause(500);
    pupil.Click(W::Named("NextGameBtn"));
    if (pupil.ShootModal("next-practice", "MainForm") == "NextPracticeForm") {
        pupil.Click(W::Named("btPractice").In("NextPracticeForm"));
        pupil.Check(pupil.WaitNoModal(5000), "Practice closes the choice");
    }
}

void Test(TPupil& pupil) {
    pupil.Click(W::Named("btTest"));
    if (pupil.ShootModal("test-parameters", "MainForm") != "TestParamsForm") return;
    pupil.Click(W::Named("TestStartBtn"));
    pupil.Require(pupil.WaitNoModal(), "the test starts");
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsTest")), "the test's contents show");
    pupil.WaitFor("the test's first exercise", [&] { return !pupil.Text(kMessage).isEmpty(); });
    pupil.Pause(500);
    pupil.ShotSizes(kMain, "main-test");
    // The navigator in the middle of the test: the program asks first.
    pupil.Click(W::Named("btNavigator"));
    if (!pupil.ShootModal("question-quit-test", "MainForm").isEmpty()) {
        pupil.Click(W::Named("Bt2"));
        pupil.Check(pupil.WaitNoModal(), "No keeps the test");
    }
    pupil.Click(W::Named("TestStopBtn"));
    pupil.Check(pupil.WaitFor("the test stopped", [] { return !TPupil::FindNow(W::Named("TestStopBtn")); }),
                "Test Stop ends the test");
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    Study(pupil);
    Practice(pupil);
    Test(pupil);
    pupil.Check(pupil.WaitNoModal(5000), "no window is left open");
    pupil.Click(W::Named("btExit"));
}

// A test ended leaves the Practice exercise in hand as it was: setup1, whose
// set-up dialog the pupil opened and cancelled before the test, does not
// open its dialog by itself afterwards (a Cancel there would be judged);
// it waits for the pupil's click on "Set up position".
#include <QApplication>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kPracticeAfter = W::Named("ContentsPractice");
const W kMessageAfter = W::Named("MessageLabel");

bool SetUpDialogShown() {
    return TPupil::FindNow(W::Named("QuestPosForm")) != nullptr;
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.ClickExpander(kPracticeAfter, "Memory");
    pupil.ClickItem(kPracticeAfter, "setup1");
    pupil.Require(pupil.WaitFor("the set-up question", [] { return SetUpDialogShown(); }),
                  "the pupil's click on setup1 opens its set-up dialog");
    pupil.Check(pupil.EscapeModal(), "the pupil cancels it");

    pupil.Click(W::Named("btTest"));
    pupil.Require(pupil.WaitForWidget(W::Named("TestParamsForm")), "the test parameters open");
    pupil.Click(W::Named("TestStartBtn"));
    pupil.Require(pupil.WaitNoModal(), "the test starts");
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsTest")), "the test's contents show");
    // The test's first exercise: setup1 (drawn into the test) asks at once,
    // which the pupil, having started the test, cancels.
    pupil.WaitFor("the test's first exercise",
                  [&] { return SetUpDialogShown() || !pupil.Text(kMessageAfter).isEmpty(); });
    if (pupil.Gui([] { return SetUpDialogShown(); }))
        pupil.Check(pupil.EscapeModal(), "the test's set-up cancelled");
    pupil.Click(W::Named("TestStopBtn"));
    pupil.Require(pupil.WaitFor("the test stopped", [] { return !TPupil::FindNow(W::Named("TestStopBtn")); }),
                  "Test Stop ends the test");

    pupil.WaitFor("setup1 waiting",
                  [&] { return pupil.Text(kMessageAfter) == "Set up the following position:"; });
    pupil.CheckText(pupil.Text(kMessageAfter),
                    "Set up the following position:", "setup1 waits for the pupil");
    // The dialog would come at once; three seconds without it show it does not.
    pupil.Check(!pupil.Poll([] { return SetUpDialogShown(); }, 3000), "no set-up dialog opens by itself");
    pupil.Shot("after-test-setup1-waits");

    pupil.Click(W::Named("MessageBtn"));
    pupil.Check(pupil.WaitFor("the set-up question", [] { return SetUpDialogShown(); }),
                "the pupil's click opens the dialog");
    pupil.EscapeModal();
    pupil.Click(W::Named("btExit"));
}

// A choice question answered from the keyboard: q-open's answers are
// numbered, and the number key given to the window answers as a click on
// that answer does.
#include <QApplication>
#include <QTreeView>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kPracticeKeys = W::Named("ContentsPractice");
const W kMessageKeys = W::Named("MessageLabel");

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    // ClickItem needs its item shown, so the whole tree is opened first; FindNow may only be
    // called inside Gui.
    pupil.Gui([] {
        if (auto* view = qobject_cast<QTreeView*>(TPupil::FindNow(W::Named("ContentsPractice"))))
            view->expandAll();
    });
    // Items leaves out collapsed branches by default, so finding q-open here also shows that its
    // parents are open.
    pupil.WaitFor("q-open listed", [&] { return pupil.Items(kPracticeKeys).contains("q-open"); });
    pupil.ClickItem(kPracticeKeys, "q-open");
    pupil.Require(pupil.WaitForWidget(W::Named("Answer1")), "q-open shows its numbered answers");
    const QString before = pupil.Text(kMessageKeys);
    // KeyToFocus sends the key to whatever holds the focus, so the result file records which
    // widget that was.
    pupil.Note("focus: " + pupil.Gui([] {
        QWidget* f = QApplication::focusWidget();
        return f != nullptr ? f->objectName().toStdString() : std::string("none");
    }));
    pupil.KeyToFocus(W::Named("MainForm"), Qt::Key_1);
    // Either verdict will do: the scenario tests that the key is taken as an answer, not that
    // answer 1 is right.
    const bool answered = pupil.WaitFor("the answer's result", [&] {
        const QString m = pupil.Text(kMessageKeys);
        return m == "Good answer!" || m == "Wrong answer!";
    });
    pupil.Check(answered, "the key 1 answers the question: " + pupil.Text(kMessageKeys).toStdString());
    // Had a verdict already stood in the label before the key, the wait above would pass at once;
    // comparing with the earlier text catches that.
    pupil.Check(pupil.Exists(kPracticeKeys) && pupil.Text(kMessageKeys) != before, "the message changed");
    pupil.Shot("choice-answered-by-key");
    pupil.Click(W::Named("btExit"));
}

// Escape closes every window the pupil opens from the main window in Study:
// the play window, the options, the statistics, the game browser, the
// navigator and the print choice; each is shot at its smallest and at a
// large size first (a window of fixed size as it is). Help answers with a
// message that Escape closes too.
#include <QApplication>
#include <QPointer>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

// The modal window on top now (null without one).
QPointer<QWidget> TopModal(TPupil& pupil) {
    return pupil.Gui([] { return QPointer<QWidget>(QApplication::activeModalWidget()); });
}

// `open` opens a window; it is shot at its sizes and Escape must close it.
void EscapeCloses(TPupil& pupil, const std::string& name, const std::string& shot,
                  const std::function<void()>& open) {
    open();
    if (!pupil.WaitFor(name + " opened", [] { return QApplication::activeModalWidget() != nullptr; })) return;
    pupil.Pause(300);
    const QPointer<QWidget> window = TopModal(pupil);
    const QString objectName = pupil.Gui([&] { return window ? window->objectName() : QString(); });
    pupil.Note(name + " is " + objectName.toStdString() + " \"" + pupil.ModalTitle().toStdString() + "\"");
    pupil.Require(!objectName.isEmpty(), name + " has a name to be found by");
    pupil.ShotSizes(W::Named(objectName), shot);
    pupil.KeyToFocus(W::Named(objectName), Qt::Key_Escape);
    pupil.WaitFor(
        "Escape to close " + name, [window] { return window.isNull() || !window->isVisible(); }, 5000);
    pupil.Check(pupil.WaitNoModal(5000), "Escape closes " + name + " and no window is left open");
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("btStudy").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsStudy")), "the main window is in Study");
    // The main window, found by one of its buttons.
    pupil.ShotSizes(W::Named("btOptions"), "main");

    EscapeCloses(pupil, "the play window", "play", [&] { pupil.Trigger("miPlay"); });
    EscapeCloses(pupil, "the options", "options", [&] { pupil.Click(W::Named("btOptions")); });
    EscapeCloses(pupil, "the statistics", "statistics", [&] { pupil.Click(W::Named("btStatistics")); });
    EscapeCloses(pupil, "the game browser", "browser", [&] { pupil.Click(W::Named("btBrowser")); });
    EscapeCloses(pupil, "the navigator", "navigator", [&] { pupil.Click(W::Named("btNavigator")); });
    EscapeCloses(pupil, "the print choice", "print-choice", [&] { pupil.Click(W::Named("BtPrint")); });

    pupil.Click(W::Named("btHelp"));
    if (pupil.WaitForWidget(W::Named("Lbl1"))) {
        pupil.Shot("help");
        pupil.CheckContains(pupil.Text(W::Named("Lbl1")), "Help", "Help's message");
        pupil.KeyToFocus(W::Named("Lbl1"), Qt::Key_Escape);
        pupil.Check(pupil.WaitNoModal(5000), "Escape closes Help's message");
    }
    pupil.Click(W::Named("btExit"));
}

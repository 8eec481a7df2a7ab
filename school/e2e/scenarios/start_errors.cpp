// An error at start is the window on top: with the first course's base
// gone, the message that it cannot be opened shows above everything, the
// splash no longer over it.
#include <QApplication>
#include <QDir>
#include <QFile>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    if (TPupil::Run() == 1) {
        pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")),
                      "the program starts on the whole course");
        const QString bases = QString::fromStdString(pupil.Folder() + "/program/BASESZ");
        QDir dir(bases);
        QDir().mkpath(bases + "/away");
        int moved = 0;
        // The base's files; its contents files and key list stay.
        for (const QString& name : dir.entryList({"plover.*"}, QDir::Files)) {
            const QString ext = name.section('.', -1);
            if (ext == "CP" || ext == "CS" || ext == "CT" || ext == "idx") continue;
            moved += QFile::rename(bases + "/" + name, bases + "/away/" + name) ? 1 : 0;
        }
        pupil.Require(moved > 0,
                      "the first course's base is taken away (" + std::to_string(moved) + " files)");
        pupil.KillAndRestart();
    }
    pupil.Require(pupil.WaitFor(
                      "a message at start", [&] { return !pupil.ModalText().isEmpty(); }, 60000),
                  "a message shows at start");
    pupil.CheckContains(pupil.ModalText(), "Unable to open course base", "the message names the course base");
    pupil.CheckContains(pupil.ModalText(), "plover", "and which one");
    pupil.Check(pupil.Gui([] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != modal && w->isVisible() && w->objectName() == "dlgAbout") return false;
        return true;
    }),
                "the message is the modal window and no splash shows over it");
    pupil.Shot("missing-base-message");
}

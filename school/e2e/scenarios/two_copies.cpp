// Two copies on one course: the first solves m1-1 (the users file is
// written at once); a second copy started on the same folder is refused
// with a message the pupil reads on top, and ends without writing; the
// first copy's result is still in the file, and it goes on teaching.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kMessageTwo = W::Named("MessageLabel");
const W kPracticeTwo = W::Named("ContentsPractice");

QByteArray UsersFileTwo(TPupil& pupil) {
    QFile file(QString::fromStdString(pupil.Folder() + "/program/USERS.DAT"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The second copy: its message is read, shot and answered.
void SecondCopy(TPupil& pupil) {
    pupil.Require(pupil.WaitFor("the refusal", [&] { return !pupil.ModalText().isEmpty(); }),
                  "the second copy shows a message");
    const QString text = pupil.ModalText();
    pupil.CheckContains(text, "is open in another copy of the trainer", "the second copy says why it stops");
    pupil.Check(pupil.Gui([] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible()) return false;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != modal && w->isVisible() && w->objectName() == "dlgAbout") return false;
        return true;
    }),
                "the message is the window on top, no splash over it");
    pupil.Shot("second-copy-refused");
    pupil.Click(W::Named("BtOk"));
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    if (TPupil::Role() == "second") {
        SecondCopy(pupil);
        return;
    }
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.ClickItem(kPracticeTwo, "m1-1");
    pupil.Require(pupil.WaitFor("m1-1 waiting", [&] { return pupil.Text(kMessageTwo) == "Your move..."; }),
                  "m1-1 waits for the pupil's move");
    pupil.Drag(W::Named("theBoardGrid"), "d1", "d8");
    pupil.Require(pupil.WaitFor("the end", [&] { return pupil.Text(kMessageTwo) == "End of exercise"; }),
                  "m1-1 is solved");
    const QByteArray saved = UsersFileTwo(pupil);

    const std::string second = pupil.Folder() + "/second";
    QDir().mkpath(QString::fromStdString(second));
    QProcess copy;
    copy.setProgram(QString::fromStdString(pupil.Folder() + "/program/school"));
    copy.setEnvironment(TPupil::SecondCopyEnvironment(second, "second"));
    copy.setProcessChannelMode(QProcess::ForwardedChannels);
    copy.start();
    pupil.Require(copy.waitForStarted(20000), "the second copy starts");
    pupil.Require(copy.waitForFinished(120000), "the second copy ends");
    pupil.Check(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 1,
                "the second copy ends with code 1: " + std::to_string(copy.exitCode()));
    QFile log(QString::fromStdString(second + "/result.txt"));
    const QString lines = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    pupil.Note("the second copy's checks:\n" + lines.toStdString());
    pupil.Check(lines.contains("ok: the second copy says why it stops"), "the second copy's message");
    pupil.Check(lines.contains("ok: the message is the window on top"), "the second copy's message on top");
    pupil.Check(UsersFileTwo(pupil) == saved, "the users file is as the first copy saved it");

    // The first copy teaches on: m1-1 reads as solved.
    pupil.ClickItem(kPracticeTwo, "m1-2");
    pupil.ClickItem(kPracticeTwo, "m1-1");
    pupil.WaitFor("m1-1's message", [&] { return pupil.Text(kMessageTwo).startsWith("m1-1 has"); });
    pupil.CheckContains(pupil.Text(kMessageTwo), "m1-1 has been solved by user ", "the first copy goes on");
    pupil.Click(W::Named("btExit"));
}

// Two copies on one course: the first solves m1-1 (the users file is
// written at once); a second copy started on the same folder is refused
// with a message the pupil reads on top, and ends without writing; the
// first copy's result is still in the file, and it goes on teaching. The
// first copy's main window then comes to the front, as the windows of a
// copy started at the same moment come up after the refusal: the refusal
// stays above it, in the X server's stack of windows, until it is answered.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kMessageTwo = W::Named("MessageLabel");
const W kPracticeTwo = W::Named("ContentsPractice");

// The top-level X windows from the top of the stack down, each as its id
// and its line of `xwininfo -root -children`; empty without an X display.
QList<std::pair<QString, QString>> WindowStackTwo() {
    QList<std::pair<QString, QString>> stack;
    if (qgetenv("DISPLAY").isEmpty()) return stack;
    QProcess p;
    p.start("xwininfo", {"-root", "-children"});
    if (!p.waitForFinished(20000)) return stack;
    static const QRegularExpression child(R"(^\s+(0x[0-9a-f]+) )");
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (const QRegularExpressionMatch m = child.match(line); m.hasMatch())
            stack.append({m.captured(1), line});
    return stack;
}

// The marker the first copy leaves once its main window came to the front.
std::string RaisedMarker(const std::string& folder) {
    return folder + "/first-raised";
}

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
    // The first copy's main window comes to the front: the refusal is soon
    // above it again.
    const QString marker = QString::fromStdString(RaisedMarker(pupil.Folder()));
    if (pupil.WaitFor("the first copy's window to the front", [&] { return QFile::exists(marker); })) {
        pupil.Pause(1000);
        const QString box = pupil.Gui([] {
            QWidget* modal = QApplication::activeModalWidget();
            return modal ? QString("0x%1").arg(static_cast<qulonglong>(modal->winId()), 0, 16) : QString();
        });
        const auto stack = WindowStackTwo();
        if (!stack.isEmpty()) {
            qsizetype boxAt = -1, mainAt = -1;
            for (qsizetype i = 0; i < stack.size(); ++i) {
                if (stack[i].first == box) boxAt = i;
                if (mainAt < 0 && stack[i].second.contains("\"Demo course")) mainAt = i;
            }
            pupil.Note("refusal " + box.toStdString() + " at " + std::to_string(boxAt) +
                       ", the first copy's main window at " + std::to_string(mainAt));
            pupil.Check(boxAt >= 0 && mainAt >= 0 && boxAt < mainAt,
                        "the refusal stays above the first copy's main window");
        }
        pupil.Shot("second-copy-refusal-above");
    }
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
    // Once the refusal shows, the first copy's main window to the front.
    pupil.WaitFor("the second copy's refusal", [&] {
        QFile log(QString::fromStdString(second + "/result.txt"));
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("second-copy-refused.png");
    });
    pupil.Gui([] {
        if (QWidget* main = TPupil::FindNow(W::Named("MainForm"))) {
            main->raise();
            main->activateWindow();
        }
    });
    QFile(QString::fromStdString(RaisedMarker(second))).open(QIODevice::WriteOnly);
    pupil.Require(copy.waitForFinished(120000), "the second copy ends");
    pupil.Check(copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 1,
                "the second copy ends with code 1: " + std::to_string(copy.exitCode()));
    QFile log(QString::fromStdString(second + "/result.txt"));
    const QString lines = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    pupil.Note("the second copy's checks:\n" + lines.toStdString());
    pupil.Check(lines.contains("ok: the second copy says why it stops"), "the second copy's message");
    pupil.Check(lines.contains("ok: the message is the window on top"), "the second copy's message on top");
    if (!qgetenv("DISPLAY").isEmpty())
        pupil.Check(lines.contains("ok: the refusal stays above the first copy's main window"),
                    "the refusal stays above the first copy's window");
    pupil.Check(UsersFileTwo(pupil) == saved, "the users file is as the first copy saved it");

    // The first copy teaches on: m1-1 reads as solved.
    pupil.ClickItem(kPracticeTwo, "m1-2");
    pupil.ClickItem(kPracticeTwo, "m1-1");
    pupil.WaitFor("m1-1's message", [&] { return pupil.Text(kMessageTwo).startsWith("m1-1 has"); });
    pupil.CheckContains(pupil.Text(kMessageTwo), "m1-1 has been solved by user ", "the first copy goes on");
    pupil.Click(W::Named("btExit"));
}

// A damaged users file is told once: started on a users file cut short, the
// program shows one message naming it before the navigator, and solving an
// exercise then brings no message box, only a line that the results are
// not saved; the damaged file is left as it was.
#include <QApplication>
#include <QFile>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

QString UsersPath(TPupil& pupil) {
    return QString::fromStdString(pupil.Folder() + "/program/USERS.DAT");
}

// The messages shown until `until` is shown (or none came for 10 s), each
// noted, shot and answered.
QStringList MessagesUntil(TPupil& pupil, const W& until, const std::string& shot) {
    QStringList seen;
    for (int i = 0; i < 8; ++i) {
        if (!pupil.Poll([&] { return !pupil.ModalText().isEmpty() || TPupil::FindNow(until) != nullptr; },
                        10000))
            break;
        const QString text = pupil.ModalText();
        if (text.isEmpty()) break;
        seen << text;
        pupil.Note("message: " + text.toStdString());
        pupil.Shot(shot + "-" + std::to_string(i + 1));
        pupil.EscapeModal();
        pupil.Pause(300);
    }
    return seen;
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    if (TPupil::Run() == 1) {
        pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the program starts");
        QFile users(UsersPath(pupil));
        pupil.Require(users.open(QIODevice::Append) && users.write("cut") == 3, "the users file is damaged");
        users.close();
        pupil.KillAndRestart();
    }
    QFile users(UsersPath(pupil));
    const QByteArray damaged = users.open(QIODevice::ReadOnly) ? users.readAll() : QByteArray();
    users.close();
    const QStringList atStart = MessagesUntil(pupil, W::Named("NavigatorForm"), "start-message");
    pupil.Check(atStart.size() == 1, "one message at start, " + std::to_string(atStart.size()) + " shown");
    if (!atStart.isEmpty()) {
        pupil.CheckContains(atStart.first(), "USERS.DAT", "it names the users file");
        pupil.CheckContains(atStart.first(), "the results of this session are not saved",
                            "and says that results are not saved");
    }

    // m1-1 solved: its end saves, which cannot be done; no box again.
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsPractice")), "the main window shows Practice");
    pupil.ClickItem(W::Named("ContentsPractice"), "m1-1");
    pupil.Require(
        pupil.WaitFor("m1-1 waits", [&] { return pupil.Text(W::Named("MessageLabel")) == "Your move..."; }),
        "m1-1 waits for the pupil's move");
    pupil.Drag(W::Named("theBoardGrid"), "d1", "d8");
    pupil.Check(pupil.WaitFor("m1-1 solved",
                              [&] { return pupil.Text(W::Named("MessageLabel")) == "End of exercise"; }),
                "m1-1 is solved");
    pupil.Check(!pupil.Poll([&] { return !pupil.ModalText().isEmpty(); }, 2000),
                "the save brings no message box");
    pupil.Shot("results-not-saved");
    QFile after(UsersPath(pupil));
    pupil.Check(after.open(QIODevice::ReadOnly) && after.readAll() == damaged,
                "the damaged file is left as it was");
    // Exit saves once more: no box holds the program, which ends.
    pupil.Click(W::Named("btExit"));
}

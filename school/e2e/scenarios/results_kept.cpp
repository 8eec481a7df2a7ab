// What the pupil saw as done outlives a kill: m1-1 solved and m1-2 failed,
// the program killed right after each "End of exercise" or failure shows,
// started again on the same folder. Coming back, m1-1 reads as solved,
// m1-2 as not solved correctly, and the practice results count one solved
// exercise of four; a save's leftover file is removed at the start, and
// the copies the teacher made beside the users file and the INI file stay.
#include <QFile>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kBoardKept = W::Named("theBoardGrid");
const W kPracticeKept = W::Named("ContentsPractice");
const W kMessageKept = W::Named("MessageLabel");

bool WaitForMessageKept(TPupil& pupil, const QString& text) {
    return pupil.WaitFor("the message \"" + text.toStdString() + "\"",
                         [&] { return pupil.Text(kMessageKept) == text; });
}

void ToPracticeKept(TPupil& pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("BtPractice").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(kPracticeKept), "the main window shows the Practice contents");
}

QByteArray UsersFile(TPupil& pupil) {
    QFile file(QString::fromStdString(pupil.Folder() + "/program/USERS.DAT"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wrong queen moves until the program plays the move itself; a drop made
// while the square still blinks is not taken and is made again.
void FailM12Kept(TPupil& pupil) {
    pupil.ClickItem(kPracticeKept, "m1-2");
    pupil.Require(WaitForMessageKept(pupil, "Your move..."), "m1-2 waits for the pupil's move");
    const char* wrong[] = {"c2", "c3", "c4", "c5", "c6", "c7"};
    for (const char* to : wrong) {
        for (int tries = 0; tries < 40; ++tries) {
            const QImage before = pupil.Picture(kBoardKept);
            const QString message = pupil.Text(kMessageKept);
            pupil.Drag(kBoardKept, "c1", to);
            // Taken: a new message or the board changed for good.
            if (pupil.Poll([&] { return pupil.Text(kMessageKept) != message; }, 1500)) break;
            if (pupil.Picture(kBoardKept) != before) break;
        }
        if (pupil.Poll([&] { return pupil.Text(kMessageKept) == "Exercise has not been solved correctly"; },
                       3000))
            return;
    }
    pupil.Check(false, "m1-2 ends as not solved correctly");
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    if (TPupil::Run() == 1) {
        ToPracticeKept(pupil);
        const QByteArray start = UsersFile(pupil);
        pupil.ClickItem(kPracticeKept, "m1-1");
        pupil.Require(WaitForMessageKept(pupil, "Your move..."), "m1-1 waits for the pupil's move");
        pupil.Drag(kBoardKept, "d1", "d8");
        pupil.Require(WaitForMessageKept(pupil, "End of exercise"), "m1-1 is solved");
        pupil.Check(UsersFile(pupil) != start, "the users file changed when \"End of exercise\" showed");
        pupil.KillAndRestart();
    }
    if (TPupil::Run() == 2) {
        ToPracticeKept(pupil);
        FailM12Kept(pupil);
        pupil.Shot("m1-2-failed");
        // What a kill inside a save leaves: its new file before the rename;
        // and the teacher's own copies.
        for (const char* name : {"USERS.DAT.vqsave~k1lLed", "USERS.DAT.backup", "USERS.DAT.201226",
                                 "school.INI.backup", "school.INI.abc123"}) {
            QFile file(QString::fromStdString(pupil.Folder() + "/program/" + name));
            pupil.Check(file.open(QIODevice::WriteOnly) && file.write(name) > 0,
                        std::string("the file ") + name + " lies beside the users file");
        }
        pupil.KillAndRestart();
    }
    ToPracticeKept(pupil);
    pupil.Check(!QFile::exists(QString::fromStdString(pupil.Folder() + "/program/USERS.DAT.vqsave~k1lLed")),
                "the leftover of the killed save is gone after the start");
    for (const char* name :
         {"USERS.DAT.backup", "USERS.DAT.201226", "school.INI.backup", "school.INI.abc123"}) {
        QFile file(QString::fromStdString(pupil.Folder() + "/program/" + name));
        pupil.Check(file.open(QIODevice::ReadOnly) && file.readAll() == name,
                    std::string("the teacher's file ") + name + " is kept whole after the start");
    }
    pupil.ClickItem(kPracticeKept, "m1-1");
    pupil.WaitFor("m1-1's message", [&] { return pupil.Text(kMessageKept).startsWith("m1-1 has"); });
    pupil.CheckContains(pupil.Text(kMessageKept), "m1-1 has been solved by user ",
                        "after the kill m1-1 still reads as solved");
    pupil.ClickItem(kPracticeKept, "m1-2");
    pupil.WaitFor("m1-2's message", [&] { return pupil.Text(kMessageKept).startsWith("m1-2 has"); });
    pupil.CheckContains(pupil.Text(kMessageKept), "m1-2 has not been solved correctly by user ",
                        "the failed m1-2 does not read as solved");
    pupil.Shot("m1-2-coming-back");

    pupil.Click(W::Named("btStatistics"));
    pupil.Require(pupil.WaitForWidget(W::Named("StatisticsForm")), "the statistics open");
    pupil.Click(W::Named("BtPractice").In("StatisticsForm"));
    pupil.Require(pupil.WaitForWidget(W::Named("PractResultForm")), "the practice results open");
    pupil.ClickItem(W::Named("Contents").In("PractResultForm"), "Mates in one");
    const QString counts = "Solved: 1 from 4 Success: 50%";
    pupil.WaitFor("the theme's counts", [&] { return pupil.Texts(W::Named("pnlUserThemeInfo")) == counts; });
    pupil.CheckText(pupil.Texts(W::Named("pnlUserThemeInfo")), counts,
                    "one solved, one failed: one solved of four");
    pupil.Shot("practice-results-after-kills");
    pupil.Click(W::Named("btCancel").In("PractResultForm"));
    pupil.WaitFor("the practice results closed",
                  [] { return !TPupil::FindNow(W::Named("PractResultForm")); });
    pupil.Click(W::Named("btCancel").In("StatisticsForm"));
    pupil.WaitNoModal();
    pupil.Click(W::Named("btExit"));
}

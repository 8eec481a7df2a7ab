// The windows around the pupil, each shot at its smallest and a large size
// (a window of fixed size once): the navigator with each course chosen, the
// about box, the pupils' list with its new-pupil panel and the messages for
// an empty rating and an empty name, then from Study the statistics with the practice results,
// the test results (a message for a pupil without tests), the rating graph
// and the pupils table with a pressed header.
#include <QApplication>
#include <QLineEdit>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kNavigator = W::Named("NavigatorForm");

// Opens a window from the one on top by clicking `button`, shoots it and
// closes it with Escape; any window left above `under` is closed as well.
void ShootAndEscape(TPupil& pupil, const W& button, const std::string& shot, const QString& under) {
    pupil.Click(button);
    if (pupil.ShootModal(shot, under).isEmpty()) return;
    pupil.Check(pupil.EscapeModal(), "Escape closes " + shot);
}

void Navigator(TPupil& pupil) {
    pupil.Require(pupil.WaitForWidget(kNavigator), "the navigator opens at the start");
    pupil.ShootModal("navigator");
    for (int course = 2; course >= 1; --course) {
        pupil.Click(W::Named(QString("lblCourse%1").arg(course)).In("NavigatorForm"));
        pupil.Pause(400);
        pupil.Shot("navigator-course" + std::to_string(course));
    }
    // A double click on the background shows the about box.
    pupil.DoubleClick(W::Named("Background").In("NavigatorForm"));
    if (pupil.ShootModal("about", "NavigatorForm") == "dlgAbout")
        pupil.Check(pupil.EscapeModal(), "Escape closes the about box");
}

void Pupils(TPupil& pupil) {
    pupil.Click(W::Named("btUsers").In("NavigatorForm"));
    if (pupil.ShootModal("pupils", "NavigatorForm") != "UserOpenForm") return;
    pupil.Click(W::Named("btAdd").In("UserOpenForm"));
    pupil.Require(pupil.WaitForWidget(W::Named("edNewUserName")), "the new pupil's panel shows");
    pupil.Shot("new-pupil");
    // OK on the empty panel: the rating is asked for first, then the name.
    ShootAndEscape(pupil, W::Named("btNewOK").In("UserOpenForm"), "message-no-rating", "UserOpenForm");
    pupil.Type(W::Named("edELO"), "1500");
    ShootAndEscape(pupil, W::Named("btNewOK").In("UserOpenForm"), "message-no-name", "UserOpenForm");
    pupil.Type(W::Named("edNewUserName"), QString(45, QLatin1Char('w')));
    pupil.WaitFor("the name typed", [&] { return pupil.Text(W::Named("edNewUserName")).size() >= 41; });
    pupil.Shot("new-pupil-long-name");
    pupil.Check(pupil.Text(W::Named("edNewUserName")).size() == 41, "the name is held to 41 characters");
    // Cancel on the new pupil's panel closes the list as well.
    pupil.Click(W::Named("btNewCancel").In("UserOpenForm"));
    pupil.WaitFor("the pupils' list closed",
                  [] { return TPupil::FindNow(W::Named("UserOpenForm")) == nullptr; });
}

void Statistics(TPupil& pupil) {
    pupil.Click(W::Named("btStatistics"));
    if (pupil.ShootModal("statistics") != "StatisticsForm") return;
    const QString under = "StatisticsForm";
    ShootAndEscape(pupil, W::Named("BtPractice").In("StatisticsForm"), "practice-results", under);
    ShootAndEscape(pupil, W::Named("btTest").In("StatisticsForm"), "test-results-none", under);
    ShootAndEscape(pupil, W::Named("btElo").In("StatisticsForm"), "rating-graph", under);
    pupil.Click(W::Named("btUsers").In("StatisticsForm"));
    if (pupil.ShootModal("pupils-table", under) == "UserStatForm") {
        // The second header sorts by rating and shows pressed.
        pupil.Click(W::Named("Bt2").In("UserStatForm"));
        pupil.Pause(300);
        pupil.Shot("pupils-table-rating");
        pupil.Check(pupil.EscapeModal(), "Escape closes the pupils table");
    }
    pupil.Check(pupil.EscapeModal(), "Escape closes the statistics");
}

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    Navigator(pupil);
    Pupils(pupil);
    pupil.Click(W::Named("btStudy").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsStudy")), "the main window is in Study");
    Statistics(pupil);
    pupil.Check(pupil.WaitNoModal(5000), "no window is left open");
    pupil.Click(W::Named("btExit"));
}

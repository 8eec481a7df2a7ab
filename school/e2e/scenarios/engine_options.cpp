// The options as the pupil opens them from Study: the playing modules' page
// names the built-in engine, its type and the program's path; every page is
// shot; Escape closes the options.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "school/e2e/EndToEnd.h"

namespace {

using vqschool::e2e::TPupil;
using vqschool::e2e::W;

const W kOptions = W::Named("Options");
const W kPages = W::Named("PageControl1").In("Options");

}  // namespace

VQ_END_TO_END_SCENARIO(pupil) {
    pupil.Require(pupil.WaitForWidget(W::Named("NavigatorForm")), "the navigator opens at the start");
    pupil.Click(W::Named("btStudy").In("NavigatorForm"));
    pupil.Require(pupil.WaitNoModal(), "the navigator closes");
    pupil.Require(pupil.WaitForWidget(W::Named("ContentsStudy")), "the main window is in Study");

    pupil.Click(W::Named("btOptions"));
    pupil.Require(pupil.WaitForWidget(W::Named("PageControl1").In("Options")), "the options open");
    // The fourth tab, the playing modules, clicked on the tab bar.
    pupil.Require(pupil.ClickTab(kPages, 3) && pupil.WaitForWidget(W::Named("edPath").In("Options")),
                  "the click shows the playing modules' page");
    pupil.Shot("options-engines");
    const QString first = pupil.Gui([] {
        auto* list = qobject_cast<QListWidget*>(TPupil::FindNow(W::Named("lbPrograms").In("Options")));
        return list != nullptr && list->count() > 0 ? list->item(0)->text() : QString();
    });
    pupil.CheckText(first, "Crafty Built in", "the first playing module");
    pupil.CheckText(pupil.Text(W::Named("edName").In("Options")), "Crafty", "the engine's name");
    pupil.CheckText(pupil.Text(W::Named("cbType").In("Options")), "Crafty", "the engine's type");
    const QString path = pupil.Text(W::Named("edPath").In("Options"));
    pupil.Check(path.endsWith("WCrafty/WCrafty.exe"), "the engine's path: " + path.toStdString());

    // Every page as the pupil sees it (the dialog has one size).
    const int pages = pupil.Gui([] {
        auto* tabs = qobject_cast<QTabWidget*>(TPupil::FindNow(kPages));
        return tabs != nullptr ? tabs->count() : 0;
    });
    pupil.Check(pages == 5, "the options have five pages with printing: " + std::to_string(pages));
    for (int i = 0; i < pages; ++i) {
        if (!pupil.Check(pupil.ClickTab(kPages, i), "page " + std::to_string(i) + " shows")) continue;
        pupil.Pause(300);
        pupil.Shot("options-page" + std::to_string(i));
    }

    pupil.KeyToFocus(kOptions, Qt::Key_Escape);
    pupil.WaitFor("the options closed", [] { return TPupil::FindNow(W::Named("Options")) == nullptr; });
    pupil.Check(pupil.WaitNoModal(), "Escape closes the options");
    pupil.Click(W::Named("btExit"));
}

// The statistics hub.
#include "school/TStatisticsForm.h"

#include <QPainter>

#include "platform/AnsiText.h"
#include "school/CourseSkin.h"
#include "school/TMainForm.h"
#include "school/TMsgFrm.h"
#include "school/TPractResultForm.h"
#include "school/core/LangText.h"
#include "school/core/TCourseCfg.h"
#include "school/core/TCourseData.h"
#include "school/core/TCourseUser.h"

namespace vqschool {

// Builds the hub's buttons in one column and sends each click to a view. The practice results take
// the course and theme selected in the main window. The test and rating views first go through
// LoadSettingsPupil, which refills the pupil shared with the course data, and open only if that
// succeeds; the pupils table opens without it. The form keeps a reference to the views, so they
// must outlive it.
TStatisticsForm::TStatisticsForm(TMainForm* owner, const TStatisticsViews& views)
    : TCourseForm(owner), owner_(owner), views_(views) {
    HelpContext = 1017;
    setObjectName("StatisticsForm");
    std::string caption = CommonTexts[Common::Statistics];
    // Deletes the "&" shortcut marks, which a window title would show as they are: "&Statistics"
    // would become "Statistics".
    std::erase(caption, '&');
    setWindowTitle(vqplatform::FromAnsi(caption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    int y = 12;
    // Each call gives a rectangle 28 high and moves down 34, leaving gaps of 6: the first four
    // start at 12, 46, 80 and 114.
    const auto next = [&y] {
        const QRect r(16, y, 180, 28);
        y += 34;
        return r;
    };
    BtPractice = AddButton("BtPractice", this, next(), TestsTexts[Tests::PracticeResults2], 0,
                           [this] { btPracticeClick(); });
    btTest = AddButton("btTest", this, next(), TestsTexts[Tests::TestResults2], 0, [this] { btTestClick(); });
    btElo = AddButton("btElo", this, next(), TestsTexts[Tests::ELODynamics], 0, [this] { btELOClick_(); });
    btUsers =
        AddButton("btUsers", this, next(), TestsTexts[Tests::UsersStatistics], 0, [this] { btUsersClick(); });
    y += 8;
    btCancel = AddButton("btCancel", this, next(), CommonTexts[Common::Close], 2);
    btHelp = AddButton("btHelp", this, next(), CommonTexts[Common::Help], 0,
                       [this] { vqplatform::ShowHelp(HelpContext); });
    SetCancelSkinButton(btCancel);
    // y is 224 here, so the window is 230 high.
    setFixedSize(212, y + 6);
}

void TStatisticsForm::btPracticeClick() {
    if (owner_ == nullptr) return;
    const int theme =
        owner_->ContentsTree != nullptr ? owner_->ContentsTree->Model().SelectedThemeNumber() : 0;
    ShowPracticeResults(owner_, owner_->LoadedCourse, theme, owner_->CourseUser1);
}

bool TStatisticsForm::LoadSettingsPupil() {
    if (owner_ == nullptr || owner_->CourseData == nullptr || CourseCfg == nullptr) return false;
    TCourseUser& pupil = owner_->CourseData->User;
    try {
        pupil.SetUsersFile(CourseCfg->UsersFile);
        pupil.SetTotalGames(static_cast<std::uint16_t>(owner_->CourseData->TotalGames()));
        pupil.SetupArrays();
        // The main window's own user settings, when present, win over the configuration's.
        pupil.SetUserName(owner_->UserCfg != nullptr ? owner_->UserCfg->CurrentUser
                                                     : CourseCfg->CurrentConfig.CurrentUser);
    } catch (const EUsersFileError& e) {
        ShowCourseMessage(this, e.what(), 1, 2);
        return false;
    }
    return true;
}

void TStatisticsForm::btTestClick() {
    // A true result also proves that owner_ and its CourseData are not null, so they are used
    // unchecked.
    if (LoadSettingsPupil()) views_.TestResults(owner_->CourseData->User);
}

void TStatisticsForm::btELOClick_() {
    if (LoadSettingsPupil()) views_.EloDynamics(owner_->CourseData->User);
}

void TStatisticsForm::btUsersClick() {
    views_.UsersTable();
}

void TStatisticsForm::paintEvent(QPaintEvent* event) {
    const vqplatform::TBitmap& back = CourseSkin().MainPanel;
    // Without a skin picture the base class paints the window.
    if (back.Empty()) return TCourseForm::paintEvent(event);
    QPainter p(this);
    p.drawTiledPixmap(rect(), QPixmap::fromImage(back.Image()));
}

void ShowStatistics(TMainForm* owner, const TStatisticsViews& views) {
    TStatisticsForm form(owner, views);
    form.ShowCourseModal();
}

}  // namespace vqschool

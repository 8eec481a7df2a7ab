// The statistics hub: a small modal window with buttons to the practice
// results, the test results, the rating graph and the pupils table; each
// view opens over it and the hub stays. The three views besides the
// practice results are reached through TStatisticsViews.
#pragma once

#include <functional>

#include "school/TCourseForm.h"

namespace vqschool {

class TCourseUser;
class TMainForm;

// The views the hub opens besides the practice results; the program block
// provides them (each does nothing without it).
struct TStatisticsViews {
    std::function<void(TCourseUser& pupil)> TestResults = [](TCourseUser&) {};
    std::function<void(TCourseUser& pupil)> EloDynamics = [](TCourseUser&) {};
    std::function<void()> UsersTable = [] {};
};

class TStatisticsForm : public TCourseForm {
public:
    // FormCreate.
    TStatisticsForm(TMainForm* owner, const TStatisticsViews& views);

    vqviews::TMyBitBtn* BtPractice;
    vqviews::TMyBitBtn* btTest;
    vqviews::TMyBitBtn* btElo;
    vqviews::TMyBitBtn* btUsers;
    vqviews::TMyBitBtn* btCancel;
    vqviews::TMyBitBtn* btHelp;

    void btPracticeClick();
    void btTestClick();
    void btELOClick_();
    void btUsersClick();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The pupil named in the settings, read from the users file into the
    // course data module's pupil; false (the reader's message shown) when
    // the file is refused.
    bool LoadSettingsPupil();

    TMainForm* owner_;
    const TStatisticsViews& views_;
};

// Makes the hub, gives its buttons the skin, shows it modally and frees it.
void ShowStatistics(TMainForm* owner, const TStatisticsViews& views);

}  // namespace vqschool

// The navigator: the modal window in which the pupil chooses who he is, the
// course (one label per course base), the theme (the course's themes,
// read-only) and the mode (Study, Practice, Test), and from which the list
// of pupils is kept (the user dialog). It works on the configuration's
// current window configuration and on the course data module's pupil. The
// form's background tiles the main window's panel bitmap.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "school/TContents.h"
#include "school/TCourseForm.h"
#include "school/TMainFormHooks.h"
#include "views/SkinLabels.h"

namespace vqschool {

class TCourseData;
class TMainForm;

// A course label: a hover label with a tag that reports a left click.
class TCourseLabel : public vqviews::TZeploLabel {
public:
    int Tag = 0;
    std::function<void()> OnClick;
    void MouseUp(vqplatform::TMouseButton button, vqplatform::TShiftState shift, int x, int y) override;
};

// The form's own picture under its controls.
class TFormBackground : public vqplatform::TControl {
public:
    std::function<void(vqplatform::TCanvas&)> OnPaint;

protected:
    void Paint() override {
        if (OnPaint) OnPaint(Canvas());
    }
};

class TNavigatorForm : public TCourseForm {
public:
    // Runs FormCreate; `owner` is the main window.
    TNavigatorForm(QWidget* owner, TCourseData& data);
    ~TNavigatorForm() override;

    TFormBackground Background;
    TContents* Contents1;
    std::array<std::unique_ptr<TCourseLabel>, 5> lblCourse;
    TCourseLabel* lblCourse1;
    TCourseLabel* lblCourse2;
    TCourseLabel* lblCourse3;
    TCourseLabel* lblCourse4;
    TCourseLabel* lblCourse5;
    QLabel* lblUser;
    QComboBox* cbUser;
    vqviews::TMyBitBtn* btStudy;
    vqviews::TMyBitBtn* BtPractice;
    vqviews::TMyBitBtn* btTest;
    vqviews::TMyBitBtn* btUsers;
    vqviews::TMyBitBtn* btCancel;
    vqviews::TMyBitBtn* btHelp;
    // Hidden; never shown.
    QCheckBox* cbFullContents;
    vqviews::TMyBitBtn* btStudy1;
    vqviews::TMyBitBtn* btPractice1;
    vqviews::TMyBitBtn* btTest1;

    std::int32_t CourseShown = 1;
    std::uint8_t Accepted = 0;
    std::string UserAtOpening;

    void FormCreate();
    void FormShow();
    void FormPaint(vqplatform::TCanvas& canvas);
    void lblCourseClick(const TCourseLabel& label);
    void btStudyClick();
    void btPracticeClick();
    void btTestClick();
    void btUsersClick();
    void FormDblClick();
    void cbFullContentsClick();
    void Contents1Change(const TContentsNode* node);
    void cbUserChange();
    void RestoreSelection();
    void HighlightCourse(int n);
    bool AcceptChoice();

    // cbUser's items: the pupils' names in file order.
    void FillUsers();
    // The pupil's typed or chosen name, in the program's code page.
    std::string UserText() const;

    // Escape and the frame are Cancel, and only while Cancel is enabled.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ChooseMode(std::uint8_t mode);

    QWidget* owner_;
    TCourseData& data_;
};

// Asks for a new pupil while the users file holds none. Abort closes
// `mainWindow` and gives false; a users file that cannot be read is shown
// and gives false.
bool EnsureUsers(QWidget* mainWindow, TCourseData& data);

// Runs the navigator: Changed = accepted, Refresh = the pupil changed.
TNavigatorResult ShowNavigator(QWidget* mainWindow, TCourseData& data);

// The main window's navigator hook runs the navigator on its course data.
void InstallNavigator(TMainForm& form);

}  // namespace vqschool

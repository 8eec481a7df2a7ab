// The test results: the settings and outcome of each finished test of one
// pupil, one test at a time, chosen with a slider.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <string>

#include "platform/TSpinControls.h"
#include "school/TCourseForm.h"

namespace vqschool {

class TCourseData;
class TCourseUser;

class TTestResultForm : public TCourseForm {
public:
    // Runs FormCreate.
    TTestResultForm(QWidget* owner, TCourseData& data);

    vqplatform::TTrackBar* tbTestNumber;
    QLabel* lblTest;
    QGroupBox* SettingsGB;
    QLabel* lblTheme;
    QLabel* lblExercises;
    QLabel* lblELORange;
    QLabel* lblNumber;
    QLabel* lblThemeValue;
    QLabel* lblExercisesValue;
    QLabel* lblELORangeValue;
    QLabel* lblNumberValue;
    QGroupBox* ResultsGB;
    QLabel* lblSuccess;
    QLabel* lblELO;
    QLabel* lblSuccessValue;
    QLabel* lblELOValue;
    vqviews::TMyBitBtn* btOK;
    vqviews::TMyBitBtn* btHelp;

    TCourseUser* Pupil = nullptr;  // not owned

    // What the window shows, in the program's code page.
    struct TShownTest {
        std::string Heading, Theme, Exercises, EloRange, Number, Success, Elo;
    } Shown;

    void FormCreate();
    void SetPupil(TCourseUser& pupil);
    void ShowTest();
    void tbTestNumberChange() { ShowTest(); }

private:
    TCourseData& data_;
};

// With no finished test: "You didn't solve any test" (course message box,
// information) and no window.
void ShowTestResults(QWidget* owner, TCourseData& data, TCourseUser& pupil);

}  // namespace vqschool

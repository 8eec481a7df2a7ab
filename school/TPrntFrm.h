// The print choice: the current exercise (or example), or the current
// theme (all exercises during a test). The window stays open until Close.
#pragma once

#include <functional>

#include "school/TCourseForm.h"

namespace vqschool {

class TPrntFrm : public TCourseForm {
public:
    explicit TPrntFrm(QWidget* owner);

    vqviews::TBgrPanel* Panel1;
    vqviews::TMyBitBtn* btCurrent;
    vqviews::TMyBitBtn* btTypical;
    vqviews::TMyBitBtn* btCustom;  // hidden; "Printer options" does nothing
    vqviews::TMyBitBtn* btCancel;
    vqviews::TMyBitBtn* btHelp;

    std::function<void()> OnPrintExercise;
    std::function<void()> OnPrintTheme;
};

// `studyMode`: the mode is Study; `testRunning`: a test runs.
void ShowPrintChoice(bool studyMode, bool testRunning, std::function<void()> printExercise,
                     std::function<void()> printTheme);

}  // namespace vqschool

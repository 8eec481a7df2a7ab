// The "Go to ..." choice after the last exercise of a theme in Study:
// practise the current theme, or study the new one.
#pragma once

#include <QLabel>
#include <string>

#include "school/TCourseForm.h"

namespace vqschool {

class TNextStudyForm : public TCourseForm {
public:
    explicit TNextStudyForm(QWidget* owner);

    vqviews::TBgrPanel* UpperPanel;
    vqviews::TBgrPanel* LowerPanel;
    QLabel* gbCurrentTheme;
    QLabel* lblCurrentTheme;
    vqviews::TMyBitBtn* btPractice;
    QLabel* gbNewTheme;
    QLabel* lblNewTheme;
    vqviews::TMyBitBtn* btStudy;
};

// True when the pupil chooses Study.
bool ShowNextStudy(QWidget* owner, const std::string& currentTheme, const std::string& newTheme);

}  // namespace vqschool

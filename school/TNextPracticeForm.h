// The "Go to ..." choice after the last exercise of a theme in Practice:
// practise the new theme, or study it (the Study button hidden for a
// course that has no Study part).
#pragma once

#include <QLabel>
#include <string>

#include "school/TCourseForm.h"

namespace vqschool {

class TNextPracticeForm : public TCourseForm {
public:
    explicit TNextPracticeForm(QWidget* owner);

    vqviews::TBgrPanel* Panel1;
    QLabel* gbNewTheme;
    QLabel* lblNewTheme;
    vqviews::TMyBitBtn* btStudy;
    vqviews::TMyBitBtn* btPractice;
};

// True when the pupil chooses Practice.
bool ShowNextPractice(QWidget* owner, const std::string& newTheme, bool hideStudy);

}  // namespace vqschool

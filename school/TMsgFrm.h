// The course message boxes: TMsgFrm with one button, TMsgFrm2 with two
// (Bt1 left, Bt2 right); a picture by kind on the left, the centred text
// above the buttons. The box grows with the text. ShowCourseMessage and
// ShowCourseQuestion build, show and free them; SetButtonKind gives a
// button the caption and kind of a button number of the text table.
#pragma once

#include <QLabel>
#include <string>

#include "school/TCourseForm.h"

namespace vqschool {

// Message kinds: 0 warning, 1 error, 2 information, 3 confirmation, 4 plain.
class TMsgFrm : public TCourseForm {
public:
    // With `twoButtons` the form is TMsgFrm2's.
    explicit TMsgFrm(QWidget* owner, bool twoButtons = false);

    vqviews::TBgrPanel* Panel1;
    QLabel* Image1;
    QLabel* Lbl1;
    vqviews::TMyBitBtn* BtOk = nullptr;
    vqviews::TMyBitBtn* Bt1 = nullptr;
    vqviews::TMyBitBtn* Bt2 = nullptr;

    // Title and picture of the kind, the text (program code page).
    void SetMessage(const std::string& text, int kind);
    // Grows the box for a label of that height: above 52 pixels the buttons
    // move down and the panel and the window grow by (height − 53).
    void FitLabel(int labelHeight);

    static constexpr int kClientWidth = 330;
    static constexpr int kClientHeight = 118;
    static constexpr int kButtonTop = 80;
};

class TMsgFrm2 : public TMsgFrm {
public:
    explicit TMsgFrm2(QWidget* owner) : TMsgFrm(owner, true) {}
};

// n: 0 "&Yes", 1 "&No", 2 "OK", 3 "Cancel", 4 "Abort", 5 "&Retry",
// 6 "&Ignore", 7 "&All", 10 "&Help" with their kinds; other numbers leave
// the button as it is.
void SetButtonKind(int n, vqviews::TMyBitBtn& button);

// True when the box closes with OK.
bool ShowCourseMessage(QWidget* owner, const std::string& text, int kind, int button);
// The error box of a program that cannot start (kind 1, OK): no window of
// its own lies under it, and the windows of another copy starting at the
// same moment come up after it; it stays above every window until it is
// answered.
void ShowStartError(const std::string& text);
// The modal result of the clicked button.
int ShowCourseQuestion(QWidget* owner, const std::string& text, int kind, int helpContext, int rightButton,
                       int leftButton);

}  // namespace vqschool

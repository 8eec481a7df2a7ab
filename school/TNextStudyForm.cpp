// The "Go to ..." choice of Study.
#include "school/TNextStudyForm.h"

#include "platform/AnsiText.h"
#include "platform/FormParts.h"
#include "school/core/LangText.h"

namespace vqschool {

namespace {

// The theme captions wrap.
QLabel* MakeWrappedLabel(QWidget* parent, const char* name, QRect bounds) {
    QLabel* label = vqplatform::MakeLabel(parent, name, bounds);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// The two panels are stacked without a gap: heights 117 and 118 add up to the form's 235, and the
// lower one starts at 117. Child rectangles are relative to their own panel, which is why both
// halves use the same coordinates.
TNextStudyForm::TNextStudyForm(QWidget* owner) : TCourseForm(owner) {
    setObjectName("NextStudyForm");
    setFixedSize(367, 235);
    UpperPanel = AddPanel("Panel1", this, QRect(0, 0, 367, 117));
    LowerPanel = AddPanel("Panel2", this, QRect(0, 117, 367, 118));
    gbCurrentTheme = MakeWrappedLabel(UpperPanel->Widget(), "gbCurrentTheme", QRect(8, 8, 351, 16));
    lblCurrentTheme = MakeWrappedLabel(UpperPanel->Widget(), "lblCurrentTheme", QRect(16, 30, 335, 40));
    btPractice = AddButton("btPractice", UpperPanel->Widget(), QRect(136, 80, 95, 25), "&Practice", 2);
    gbNewTheme = MakeWrappedLabel(LowerPanel->Widget(), "gbNewTheme", QRect(8, 8, 351, 16));
    lblNewTheme = MakeWrappedLabel(LowerPanel->Widget(), "lblNewTheme", QRect(16, 30, 335, 40));
    btStudy = AddButton("btStudy", LowerPanel->Widget(), QRect(136, 80, 95, 25), "&Study", 1);
    // The roles are the reverse of the Practice dialog: here Study has 1 and is the default, while
    // Practice has 2 and takes the cancel role.
    SetDefaultSkinButton(btStudy);
    SetCancelSkinButton(btPractice);
}

// Fills in the captions, then runs the form. A result other than 1 gives false, which stands for
// practising the current theme.
bool ShowNextStudy(QWidget* owner, const std::string& currentTheme, const std::string& newTheme) {
    TNextStudyForm form(owner);
    form.setWindowTitle(vqplatform::FromAnsi(SmallDialogsTexts[SmallDialogs::GoTo]));
    form.lblCurrentTheme->setText(vqplatform::FromAnsi(currentTheme));
    form.lblNewTheme->setText(vqplatform::FromAnsi(newTheme));
    form.gbCurrentTheme->setText(
        vqplatform::FromAnsi(SmallDialogsTexts[SmallDialogs::GoToPracticeForCurrentTheme]));
    form.gbNewTheme->setText(vqplatform::FromAnsi(SmallDialogsTexts[SmallDialogs::GoToStudyANewTheme]));
    return form.ShowCourseModal() == 1;
}

}  // namespace vqschool

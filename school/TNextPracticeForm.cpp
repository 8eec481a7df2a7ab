// The "Go to ..." choice of Practice.
#include "school/TNextPracticeForm.h"

#include "platform/AnsiText.h"
#include "school/core/LangText.h"

namespace vqschool {

// Lays out the fixed-size dialog and leaves its captions empty, because they depend on the new
// theme and ShowNextPractice sets them. Practice is created with 1 and Study with 2, and
// ShowNextPractice tests the modal result for 1, so numbers and test must change together.
TNextPracticeForm::TNextPracticeForm(QWidget* owner) : TCourseForm(owner) {
    setObjectName("NextPracticeForm");
    setFixedSize(361, 112);
    Panel1 = AddPanel("Panel1", this, QRect(0, 0, 361, 112));
    gbNewTheme = new QLabel(Panel1->Widget());
    gbNewTheme->setObjectName("gbNewTheme");
    gbNewTheme->setGeometry(8, 8, 345, 16);
    lblNewTheme = new QLabel(Panel1->Widget());
    lblNewTheme->setObjectName("lblNewTheme");
    lblNewTheme->setWordWrap(true);
    lblNewTheme->setGeometry(16, 28, 329, 40);
    btStudy = AddButton("btStudy", Panel1->Widget(), QRect(72, 76, 95, 25), "&Study", 2);
    btPractice = AddButton("btPractice", Panel1->Widget(), QRect(192, 76, 95, 25), "&Practice", 1);
    SetDefaultSkinButton(btPractice);
    SetCancelSkinButton(btStudy);
}

// The form lives on the stack for one modal run. A result other than 1 gives false, which the
// caller reads as Study.
bool ShowNextPractice(QWidget* owner, const std::string& newTheme, bool hideStudy) {
    TNextPracticeForm form(owner);
    form.setWindowTitle(vqplatform::FromAnsi(SmallDialogsTexts[SmallDialogs::GoTo]));
    form.lblNewTheme->setText(vqplatform::FromAnsi(newTheme));
    form.gbNewTheme->setText(vqplatform::FromAnsi(SmallDialogsTexts[SmallDialogs::NewTheme]));
    // Without Study, Practice moves left from 192 to 116, nearer the middle of the panel; its top
    // and size stay.
    if (hideStudy) {
        form.btStudy->Widget()->hide();
        form.btPractice->SetBounds(116, form.btPractice->Top(), form.btPractice->Width(),
                                   form.btPractice->Height());
    }
    return form.ShowCourseModal() == 1;
}

}  // namespace vqschool

// The print choice.
#include "school/TPrntFrm.h"

#include "platform/AnsiText.h"
#include "school/core/LangText.h"

namespace vqschool {

// Builds a small fixed-size window whose two print buttons forward to callbacks, and runs it
// modally. The constructor only lays out the controls; ShowPrintChoice then fills in the captions
// that fit the mode, hands over the callbacks and shows the window. The click handlers look the
// callbacks up when clicked, so these can be set after construction, and an empty one makes its
// button do nothing.
TPrntFrm::TPrntFrm(QWidget* owner) : TCourseForm(owner) {
    setObjectName("PrntFrm");
    HelpContext = 9050;
    setFixedSize(240, 150);
    Panel1 = AddPanel("Panel1", this, QRect(0, 0, 240, 150));
    QWidget* p = Panel1->Widget();
    btCurrent = AddButton("btCurrent", p, QRect(20, 12, 200, 25), "", 0, [this] {
        if (OnPrintExercise) OnPrintExercise();
    });
    btTypical = AddButton("btTypical", p, QRect(20, 44, 200, 25), "", 0, [this] {
        if (OnPrintTheme) OnPrintTheme();
    });
    btCustom = AddButton("btCustom", p, QRect(20, 76, 200, 25), "Printer options");
    btCustom->Widget()->hide();
    btCancel = AddButton("btCancel", p, QRect(20, 112, 95, 25), "", 2);
    btCancel->SetKind(vqviews::bkCancel);
    btHelp = AddButton("btHelp", p, QRect(125, 112, 95, 25), "");
    btHelp->SetKind(vqviews::bkHelp);
    SetCancelSkinButton(btCancel);
}

void ShowPrintChoice(bool studyMode, bool testRunning, std::function<void()> printExercise,
                     std::function<void()> printTheme) {
    using vqplatform::FromAnsi;
    TPrntFrm form(nullptr);
    form.setWindowTitle(FromAnsi(SmallDialogsTexts[SmallDialogs::Printing]));
    form.btCurrent->Caption =
        SmallDialogsTexts[studyMode ? SmallDialogs::OfCurrentExample : SmallDialogs::OfCurrentExercise];
    form.btTypical->Caption =
        SmallDialogsTexts[testRunning ? SmallDialogs::AllExercises : SmallDialogs::OfCurrentTheme];
    form.btCancel->Caption = CommonTexts[Common::Close];
    form.btHelp->Caption = CommonTexts[Common::Help];
    // Both callbacks have to be in place before ShowCourseModal; the form lives on this stack
    // frame, so they go with it on return.
    form.OnPrintExercise = std::move(printExercise);
    form.OnPrintTheme = std::move(printTheme);
    form.ShowCourseModal();
}

}  // namespace vqschool

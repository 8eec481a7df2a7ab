// The play choice.
#include "school/TPlChoiseFrm.h"

#include "platform/AnsiText.h"
#include "school/TGetPosForm.h"
#include "school/core/LangText.h"

namespace vqschool {

// Lays the buttons out with the typical one in place and empty captions; ShowPlayChoice removes
// that button and fills in the texts. The current and custom buttons call their hooks only if
// these are set.
TPlChoiseFrm::TPlChoiseFrm(QWidget* owner) : TCourseForm(owner) {
    setObjectName("PlChoiseFrm");
    HelpContext = 1006;
    setFixedSize(240, kClientHeight);
    Panel1 = AddPanel("Panel1", this, QRect(0, 0, 240, kClientHeight));
    QWidget* p = Panel1->Widget();
    btCurrent = AddButton("btCurrent", p, QRect(20, 12, 200, 25), "", 0, [this] {
        if (OnPlayCurrent) OnPlayCurrent();
    });
    btTypical = AddButton("btTypical", p, QRect(20, 45, 200, kTypicalHeight), "");
    btCustom = AddButton("btCustom", p, QRect(20, 78, 200, 25), "", 0, [this] {
        if (OnPlayCustom) OnPlayCustom();
    });
    Bevel1 = AddPanel("Bevel1", p, QRect(8, 114, 224, 2));
    btCancel = AddButton("btCancel", p, QRect(20, 130, 95, 25), "", 2);
    btCancel->SetKind(vqviews::bkCancel);
    btHelp = AddButton("btHelp", p, QRect(125, 130, 95, 25), "");
    btHelp->SetKind(vqviews::bkHelp);
    SetCancelSkinButton(btCancel);
}

// The shift is 25 + 8 = 33: Custom moves from 78 to 45, the bevel from 114 to 81, Close and Help
// from 130 to 97, and the height from 180 to 147. Call it once per form, since each call shifts
// again.
void HideTypical(TPlChoiseFrm& form) {
    const int shift = TPlChoiseFrm::kTypicalHeight + 8;
    form.btTypical->Widget()->hide();
    form.btTypical->Enabled = false;
    form.btCustom->SetBounds(form.btCustom->Left(), form.btTypical->Top(), form.btCustom->Width(),
                             form.btCustom->Height());
    for (vqplatform::TControl* c :
         std::initializer_list<vqplatform::TControl*>{form.Bevel1, form.btCancel, form.btHelp})
        c->SetBounds(c->Left(), c->Top() - shift, c->Width(), c->Height());
    form.Panel1->SetBounds(0, 0, form.Panel1->Width(), form.Panel1->Height() - shift);
    form.setFixedSize(form.width(), form.height() - shift);
}

// The form lives on this stack frame, and the custom handler holds references to it and to hooks,
// so both must outlast the modal run.
void ShowPlayChoice(QWidget* owner, bool testRunning, bool invertBlack, const TPlayChoiceHooks& hooks) {
    using vqplatform::FromAnsi;
    TPlChoiseFrm form(owner);
    HideTypical(form);
    form.setWindowTitle(FromAnsi(SmallDialogsTexts[SmallDialogs::SelectPosition]));
    form.btCurrent->Caption = SmallDialogsTexts[SmallDialogs::Current];
    form.btTypical->Caption = SmallDialogsTexts[SmallDialogs::Typical];
    form.btCustom->Caption = SmallDialogsTexts[SmallDialogs::Custom];
    form.btCancel->Caption = CommonTexts[Common::Close];
    form.btHelp->Caption = CommonTexts[Common::Help];
    // The current exercise's position is not offered while a test is running.
    form.btCurrent->Enabled = !testRunning;
    form.OnPlayCurrent = hooks.PlayCurrent;
    form.OnPlayCustom = [&form, &hooks, invertBlack] {
        const TSetUpResult r = SetUpPosition(&form);
        // BlackFromStart goes on as the engine's right to move first; the board is inverted only
        // if invertBlack is set as well. The FEN is passed as returned, so the hook has to check
        // it.
        if (hooks.PlaySetUp) hooks.PlaySetUp(r.Fen, r.BlackFromStart, r.BlackFromStart && invertBlack);
    };
    form.ShowCourseModal();
}

}  // namespace vqschool

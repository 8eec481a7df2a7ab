// The course dialogs' base: skin panels, skin buttons and their keys.
#include "school/TCourseForm.h"

#include <QKeyEvent>

#include "school/CourseSkin.h"
#include "views/TdlgAbout.h"

namespace vqschool {

using vqviews::TBgrPanel;
using vqviews::TMyBitBtn;

// Builds dialogs from panels and buttons that the form owns and finds again by object name. A
// click runs the button's handler and then ends the dialog if the button has a modal result; Enter
// and Escape are turned into such clicks. ShowCourseModal applies the skin just before showing, so
// controls have to be added before that call.
void PlaceControl(vqplatform::TControl& control, QWidget* parent, QRect bounds) {
    control.Widget()->setParent(parent);
    control.SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    // Qt hides a widget when its parent changes, so it has to be shown again.
    control.Widget()->show();
}

TCourseForm::TCourseForm(QWidget* parent) : TModalDialog(parent) {}

TCourseForm::~TCourseForm() {
    // Buttons before panels: they sit on them.
    buttons_.clear();
    panels_.clear();
}

TBgrPanel* TCourseForm::AddPanel(const char* name, QWidget* parent, QRect bounds) {
    auto panel = std::make_unique<TBgrPanel>();
    panel->Widget()->setObjectName(name);
    PlaceControl(*panel, parent != nullptr ? parent : this, bounds);
    panels_.push_back(std::move(panel));
    return panels_.back().get();
}

TMyBitBtn* TCourseForm::AddButton(const char* name, QWidget* parent, QRect bounds, std::string caption,
                                  int modalResult, std::function<void()> onClick) {
    auto button = std::make_unique<TMyBitBtn>();
    TMyBitBtn* b = button.get();
    b->Widget()->setObjectName(name);
    b->Caption = std::move(caption);
    b->ModalResult = modalResult;
    // The plain pointer b stays valid because the form owns the button until its own destruction.
    b->OnClick = [this, b, onClick = std::move(onClick)] {
        if (onClick) onClick();
        // The result is read after the handler, so a handler can set it to 0 to keep the dialog
        // open.
        if (b->ModalResult != 0) done(b->ModalResult);
    };
    PlaceControl(*b, parent != nullptr ? parent : this, bounds);
    buttons_.push_back(std::move(button));
    return b;
}

// The first button added under that name wins; null when there is none.
TMyBitBtn* TCourseForm::Button(const QString& name) const {
    for (const auto& b : buttons_)
        if (b->Widget() != nullptr && b->Widget()->objectName() == name) return b.get();
    return nullptr;
}

TBgrPanel* TCourseForm::Panel(const QString& name) const {
    for (const auto& p : panels_)
        if (p->Widget() != nullptr && p->Widget()->objectName() == name) return p.get();
    return nullptr;
}

void TCourseForm::TakeSkin() {
    const TCourseSkin& skin = CourseSkin();
    for (auto& p : panels_) SetPanelSkin(*p, skin.MainPanel);
    for (auto& b : buttons_) b->SetBackGround(skin.ButtonPanel);
}

int TCourseForm::ShowCourseModal() {
    TakeSkin();
    // A message at start would sit under the splash, which stays on top:
    // the splash steps aside for good.
    if (vqviews::TdlgAbout* splash = vqviews::SplashScreen(); splash != nullptr && splash->isVisible())
        splash->hide();
    return ShowModal();
}

// With a cancel button, its handler and modal result decide whether the dialog closes. Without
// one, the dialog ends with 2.
void TCourseForm::reject() {
    if (cancelButton_ != nullptr)
        cancelButton_->Click();
    else
        done(2);
}

void TCourseForm::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (defaultButton_ != nullptr && defaultButton_->Enabled) defaultButton_->Click();
            // Enter is used up even when no default button can take it, so the base dialog never
            // handles it.
            return;
        case Qt::Key_Escape:
            reject();
            return;
        default:
            TModalDialog::keyPressEvent(event);
    }
}

bool ClickCourseButton(QDialog& dialog, const QString& name) {
    auto* form = dynamic_cast<TCourseForm*>(&dialog);
    if (form == nullptr) return vqplatform::ClickNamed(dialog, name);
    TMyBitBtn* b = form->Button(name);
    // isHidden looks at the button's own flag, so a button counts as visible even before its
    // dialog is on screen.
    if (b == nullptr || !b->Enabled || b->Widget()->isHidden()) return false;
    b->Click();
    return true;
}

}  // namespace vqschool

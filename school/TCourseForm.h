// The base of the course's small modal windows: skin panels and skin
// buttons placed by pixel, named after the form's components; a button
// with a modal result ends the dialog with it after its own handler; Enter
// clicks the default button, Escape and the frame's close box the cancel
// button. Before it shows, the form takes the main window's skin: panels
// the main panel's bitmap, buttons the button panel's.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/TModalDialog.h"
#include "views/TBgrPanel.h"
#include "views/TMyBitBtn.h"

namespace vqschool {

class TCourseForm : public vqplatform::TModalDialog {
public:
    explicit TCourseForm(QWidget* parent = nullptr);
    ~TCourseForm() override;

    // A panel or button on `parent` (the form when null) at `bounds`.
    vqviews::TBgrPanel* AddPanel(const char* name, QWidget* parent, QRect bounds);
    vqviews::TMyBitBtn* AddButton(const char* name, QWidget* parent, QRect bounds, std::string caption,
                                  int modalResult = 0, std::function<void()> onClick = {});
    vqviews::TMyBitBtn* Button(const QString& name) const;
    vqviews::TBgrPanel* Panel(const QString& name) const;

    void SetDefaultSkinButton(vqviews::TMyBitBtn* button) { defaultButton_ = button; }
    void SetCancelSkinButton(vqviews::TMyBitBtn* button) { cancelButton_ = button; }

    // Copies the shared course skin into the panels and buttons.
    void TakeSkin();
    // TakeSkin, then modal.
    int ShowCourseModal();

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::vector<std::unique_ptr<vqviews::TBgrPanel>> panels_;
    std::vector<std::unique_ptr<vqviews::TMyBitBtn>> buttons_;
    vqviews::TMyBitBtn* defaultButton_ = nullptr;
    vqviews::TMyBitBtn* cancelButton_ = nullptr;
};

// Scripted answers: clicks the enabled, visible skin button of that name in
// the dialog; false when there is none.
bool ClickCourseButton(QDialog& dialog, const QString& name);

// Places a control's widget on a parent widget at `bounds`.
void PlaceControl(vqplatform::TControl& control, QWidget* parent, QRect bounds);

}  // namespace vqschool

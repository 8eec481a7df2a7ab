// The input box: a modal dialog with a title, a prompt, one line of text
// prefilled by the caller, and OK and Cancel. Enter presses OK; Escape and
// the frame's close box Cancel. Tests answer it through the modal-dialog
// hook (the widgets are named "Prompt", "Edit", "OK" and "Cancel").
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "platform/TModalDialog.h"

namespace vqplatform {

class TInputBoxForm : public TModalDialog {
public:
    // `maxLength` above 0 limits the characters the edit takes.
    TInputBoxForm(const QString& title, const QString& prompt, const QString& text, int maxLength = 0,
                  QWidget* parent = nullptr);

    QLabel* Prompt;
    QLineEdit* Edit;
    QPushButton* OK;
    QPushButton* Cancel;
};

// Shows the input box; true on OK, with `text` then holding the edit's text
// (unchanged on Cancel).
bool InputQuery(const QString& title, const QString& prompt, QString& text, int maxLength = 0,
                QWidget* parent = nullptr);

}  // namespace vqplatform

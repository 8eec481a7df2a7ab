// The number-entry dialog: a prompt, an integer spin edit and OK and Cancel.
// OK is enabled exactly while the entry is a number within the limits;
// AskNumber shows it modally and gives back the number on OK.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include "platform/TModalDialog.h"

namespace vqviews {

// An integer edit with limits: digits (and a leading minus) only, Up and
// Down step by one within the limits.
class TIntSpinEdit : public QLineEdit {
public:
    explicit TIntSpinEdit(QWidget* parent = nullptr);

    int MinValue = 0;
    int MaxValue = 100;
    bool AutoSelect = true;

    // The text as a number; false when it is none.
    bool ReadValue(int& value) const;
    int Value() const;
    void SetValue(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

class TSpinDialog : public vqplatform::TModalDialog {
public:
    explicit TSpinDialog(QWidget* owner = nullptr);

    QLabel* Label1;
    QPushButton* btnOK;
    QPushButton* Button2;
    TIntSpinEdit* SpinEdit;

    bool Valid() const { return valid_; }
    void SetValid(bool valid);
    // The text changed: the entry is checked and OK follows it.
    void SpinEditChange();
    // The edit lost the focus: an invalid entry becomes the minimum.
    void SpinEditExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool valid_ = false;
};

// The dialog with help context 107; true and the number on OK.
bool AskNumber(QWidget* owner, const QString& caption, const QString& labelText, int minimum, int maximum,
               int& value, bool autoSelect);

}  // namespace vqviews

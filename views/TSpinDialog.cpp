// The number-entry dialog.
#include "views/TSpinDialog.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>

namespace vqviews {

// Asks for one whole number in a small modal dialog. AskNumber sets the limits and the start
// value, shows the dialog and copies the number out when it ends with 1. A text change runs
// SpinEditChange, which keeps valid_ and the OK button in step with the text. The dialog also
// filters the edit's events, so it sees Enter, Escape and the loss of focus first.
TIntSpinEdit::TIntSpinEdit(QWidget* parent) : QLineEdit(parent) {}

bool TIntSpinEdit::ReadValue(int& value) const {
    bool ok = false;
    const int v = text().trimmed().toInt(&ok);
    if (ok) value = v;
    return ok;
}

int TIntSpinEdit::Value() const {
    int v = MinValue;
    // ReadValue leaves v alone when it fails, so a text that is no int gives MinValue.
    ReadValue(v);
    return v;
}

void TIntSpinEdit::SetValue(int value) {
    setText(QString::number(value));
}

void TIntSpinEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        if (isReadOnly()) return;
        // Wider than int, so one step past the largest int does not overflow before the clamp.
        // With limits 1 and 99, Up at 99 stays at 99.
        long long v = Value() + (key == Qt::Key_Up ? 1 : -1);
        if (MinValue != MaxValue) v = std::clamp<long long>(v, MinValue, MaxValue);
        SetValue(static_cast<int>(v));
        if (AutoSelect) selectAll();
        return;
    }
    // Printable characters other than digits and "-" are refused.
    const QString t = event->text();
    // Keys without a printable character, such as Backspace or the paste shortcut, go on to the
    // base class, so pasted text still has to be checked by ReadValue.
    if (t.size() == 1 && t[0].isPrint() && !t[0].isDigit() && t[0] != QLatin1Char('-')) return;
    QLineEdit::keyPressEvent(event);
}

void TIntSpinEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Selecting waits for the event loop, because a mouse click that gives the focus would
    // otherwise clear the selection when it places the cursor.
    if (AutoSelect)
        QTimer::singleShot(0, this, [this] { selectAll(); });
    else
        setCursorPosition(static_cast<int>(text().size()));
}

TSpinDialog::TSpinDialog(QWidget* owner) : TModalDialog(owner) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Enter first move number"));
    setFixedSize(225, 105);
    Label1 = new QLabel(QStringLiteral("Game number"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 16, 100, 16);
    SpinEdit = new TIntSpinEdit(this);
    SpinEdit->setObjectName(QStringLiteral("SpinEdit"));
    SpinEdit->setGeometry(120, 12, 90, 22);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(30, 64, 75, 25);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(120, 64, 75, 25);
    connect(btnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(Button2, &QPushButton::clicked, this, [this] { done(2); });
    connect(SpinEdit, &QLineEdit::textChanged, this, [this] { SpinEditChange(); });
    SetCancelButton(Button2);
    SpinEdit->installEventFilter(this);
}

void TSpinDialog::SetValid(bool valid) {
    valid_ = valid;
    btnOK->setEnabled(valid);
}

void TSpinDialog::SpinEditChange() {
    int v = 0;
    SetValid(!SpinEdit->text().isEmpty() && SpinEdit->ReadValue(v) && SpinEdit->MinValue <= v &&
             v <= SpinEdit->MaxValue);
}

void TSpinDialog::SpinEditExit() {
    // An entry above the maximum also falls back to the minimum: 150 with limits 1 and 99 becomes
    // 1. The text change then runs SpinEditChange, which enables OK again.
    if (!valid_) SpinEdit->SetValue(SpinEdit->MinValue);
}

bool TSpinDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == SpinEdit) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Enter is consumed even while the entry is invalid, so it then does nothing.
                if (valid_) btnOK->click();
                return true;
            }
            if (key == Qt::Key_Escape) {
                Button2->click();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            SpinEditExit();
        }
    }
    return TModalDialog::eventFilter(watched, event);
}

bool AskNumber(QWidget* owner, const QString& caption, const QString& labelText, int minimum, int maximum,
               int& value, bool autoSelect) {
    TSpinDialog dialog(owner);
    dialog.HelpContext = 107;
    dialog.setWindowTitle(caption);
    dialog.Label1->setText(labelText);
    dialog.SpinEdit->AutoSelect = autoSelect;
    // The limits have to be set before SetValue, whose text change checks the number against them.
    dialog.SpinEdit->MinValue = minimum;
    dialog.SpinEdit->MaxValue = maximum;
    dialog.SpinEdit->SetValue(value);
    dialog.SetValid(true);
    dialog.SpinEdit->setFocus();
    // A result other than 1 leaves the caller's value untouched.
    if (dialog.ShowModal() != 1) return false;
    value = dialog.SpinEdit->Value();
    return true;
}

}  // namespace vqviews

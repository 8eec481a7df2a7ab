// The input box.
#include "platform/TInputBox.h"

#include <QFontMetrics>
#include <algorithm>

namespace vqplatform {

// Builds a fixed-size dialog from font measurements and runs it for InputQuery. The buttons end it
// with 1 or 2, and registering them with the base class ties Enter, Escape and the frame's close
// box to the same clicks. The child widgets belong to the dialog through their parent.
TInputBoxForm::TInputBoxForm(const QString& title, const QString& prompt, const QString& text, int maxLength,
                             QWidget* parent)
    : TModalDialog(parent) {
    setObjectName("InputBoxForm");
    setWindowTitle(title);
    const QFontMetrics metrics(font());
    // Wide enough for the prompt and for about 40 average characters.
    const int width =
        std::max({metrics.horizontalAdvance(prompt) + 16, metrics.averageCharWidth() * 48, 240});
    const int line = metrics.height();
    Prompt = new QLabel(prompt, this);
    Prompt->setObjectName("Prompt");
    Prompt->setGeometry(8, 8, width - 16, line + 2);
    Edit = new QLineEdit(text, this);
    Edit->setObjectName("Edit");
    // Also cuts a longer prefilled text down to the limit.
    if (maxLength > 0) Edit->setMaxLength(maxLength);
    Edit->setGeometry(8, 14 + line, width - 16, line + 10);
    Edit->selectAll();
    // QRect's bottom is top + height - 1: with a line of 16 the edit covers 30 to 55 and the
    // buttons start at 67.
    const int buttonTop = Edit->geometry().bottom() + 12;
    OK = new QPushButton(tr("OK"), this);
    OK->setObjectName("OK");
    Cancel = new QPushButton(tr("Cancel"), this);
    Cancel->setObjectName("Cancel");
    const int buttonWidth = 75;
    const int buttonHeight = line + 12;
    OK->setGeometry(width / 2 - buttonWidth - 4, buttonTop, buttonWidth, buttonHeight);
    Cancel->setGeometry(width / 2 + 4, buttonTop, buttonWidth, buttonHeight);
    // Without auto-default, Enter is left to the base class, which presses the registered default
    // button.
    OK->setAutoDefault(false);
    Cancel->setAutoDefault(false);
    connect(OK, &QPushButton::clicked, this, [this] { done(1); });
    connect(Cancel, &QPushButton::clicked, this, [this] { done(2); });
    SetDefaultButton(OK);
    SetCancelButton(Cancel);
    setFixedSize(width, buttonTop + buttonHeight + 10);
    Edit->setFocus();
}

bool InputQuery(const QString& title, const QString& prompt, QString& text, int maxLength, QWidget* parent) {
    TInputBoxForm form(title, prompt, text, maxLength, parent);
    if (form.ShowModal() != 1) return false;
    // Read while the form still exists; any result other than 1 has already returned with the text
    // unchanged.
    text = form.Edit->text();
    return true;
}

}  // namespace vqplatform

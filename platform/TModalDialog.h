// The modal dialog base of the program's dialogs, over QDialog: a default
// button pressed by Enter, a cancel button pressed by Escape and by closing
// the frame; the screen size, the application's title, stock icons, a help
// hook, and a hook that acts on each modal dialog once it is shown (tests
// script their answers through it).
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <functional>

namespace vqplatform {

class TModalDialog : public QDialog {
public:
    explicit TModalDialog(QWidget* parent = nullptr);

    int HelpContext = 0;
    void SetDefaultButton(QPushButton* button) { default_ = button; }
    void SetCancelButton(QPushButton* button) { cancel_ = button; }
    QPushButton* DefaultButton() const { return default_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Shows the dialog modally and returns its modal result. A dialog ended
    // while it is being shown (by a show handler that lets events through)
    // returns at once instead of waiting in a loop nothing ends.
    int ShowModal();
    // Closing by the frame presses the cancel button, or ends with 2 without one.
    void reject() override;
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* default_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QEventLoop* loop_ = nullptr;  // of the running ShowModal
    bool hidden_ = false;         // since ShowModal showed the dialog
};

// Called once a modal dialog is shown; empty by default.
void SetModalDialogHook(std::function<void(TModalDialog&)> hook);
// Asks the help for a context; with no help system nothing happens.
void SetHelpHook(std::function<void(int context)> hook);
void ShowHelp(int context);

// Scripted answers: click the widget of that name, press a key, close by the frame.
bool ClickNamed(QDialog& dialog, const QString& name);
void PressKey(QDialog& dialog, int key);
void CloseByFrame(QDialog& dialog);
// Presses and releases a mouse button at a point of the dialog's widget of
// that name; false when there is none.
bool ClickAt(QDialog& dialog, const QString& name, QPoint point, Qt::MouseButton button = Qt::LeftButton);

// The screen the dialogs are centred on: the primary screen, or a fixed size
// set for tests.
QSize ScreenSize();
void SetScreenSize(QSize size);
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

// System icons 32513 (hand), 32514 (question), 32515 (exclamation) and 32516
// (asterisk) as the style's 32 × 32 icons; a null pixmap for other numbers.
QPixmap StockIcon(int id);

}  // namespace vqplatform

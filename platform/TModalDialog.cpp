// The modal dialog base and the hooks around it.
#include "platform/TModalDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>

namespace vqplatform {
namespace {

// Runs dialogs in their own event loop and keeps the program-wide settings around them in
// function-local statics, made at first use. ShowModal queues the dialog hook, shows the dialog
// and waits; a button handler calls done, which hides the dialog, and setVisible then ends the
// loop. Enter, Escape and closing by the frame are turned into button clicks, so scripted answers
// and real input take the same path.
std::function<void(TModalDialog&)>& DialogHook() {
    static std::function<void(TModalDialog&)> hook;
    return hook;
}
std::function<void(int)>& HelpHook() {
    static std::function<void(int)> hook;
    return hook;
}
QSize& FixedScreen() {
    static QSize size;
    return size;
}
QString& Title() {
    static QString title;
    return title;
}

}  // namespace

TModalDialog::TModalDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

int TModalDialog::ShowModal() {
    if (DialogHook()) {
        // The zero timer fires once events are processed, normally inside the loop below, so the
        // hook finds the dialog shown. With the dialog as context, the call is dropped if the
        // dialog dies first, and the hook is tested again because it may have been cleared
        // meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (DialogHook()) DialogHook()(*this);
        });
    }
    // Like QDialog::exec, but the loop starts only when the dialog is still
    // shown after show(): QDialog::exec would wait for ever on a dialog its
    // show handlers had already ended.
    const QPointer<TModalDialog> guard = this;
    const bool wasShowModal = testAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_ShowModal, true);
    setResult(0);
    QEventLoop loop;
    // Kept so that a nested ShowModal on the same dialog gives the outer loop back when it ends.
    QEventLoop* const outer = loop_;
    loop_ = &loop;
    // Must be cleared before show(), since a show handler may already hide the dialog and set it
    // again.
    hidden_ = false;
    show();
    // Event handlers may destroy the dialog; from then on no member may be touched, so the
    // restoring steps below are skipped.
    if (guard.isNull()) return QDialog::Rejected;
    if (!hidden_ && isVisible()) loop.exec(QEventLoop::DialogExec);
    if (guard.isNull()) return QDialog::Rejected;
    loop_ = outer;
    setAttribute(Qt::WA_ShowModal, wasShowModal);
    return result();
}

void TModalDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    if (!visible) {
        hidden_ = true;
        // Exiting a loop that has not started has no effect, which is why hidden_ is recorded as
        // well.
        if (loop_ != nullptr) loop_->exit();
    }
}

// QDialog calls this when a visible dialog is closed. The cancel button's click handler has to end
// the dialog; a disabled button ignores the click and the dialog stays open.
void TModalDialog::reject() {
    if (cancel_ != nullptr)
        cancel_->click();
    else
        done(2);
}

void TModalDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (default_ != nullptr) default_->click();
            // Enter and Escape stop here even without a registered button, so QDialog never
            // applies its own handling; Escape then leaves the dialog open.
            return;
        case Qt::Key_Escape:
            if (cancel_ != nullptr) cancel_->click();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void SetModalDialogHook(std::function<void(TModalDialog&)> hook) {
    DialogHook() = std::move(hook);
}
void SetHelpHook(std::function<void(int)> hook) {
    HelpHook() = std::move(hook);
}
void ShowHelp(int context) {
    if (HelpHook()) HelpHook()(context);
}

bool ClickNamed(QDialog& dialog, const QString& name) {
    auto* button = dialog.findChild<QAbstractButton*>(name);
    if (button == nullptr) return false;
    button->click();
    return true;
}

void PressKey(QDialog& dialog, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Delivered at once and to the dialog itself, not to the child with the focus.
    QApplication::sendEvent(&dialog, &press);
}

bool ClickAt(QDialog& dialog, const QString& name, QPoint point, Qt::MouseButton button) {
    auto* widget = dialog.findChild<QWidget*>(name);
    if (widget == nullptr) return false;
    const QPointF local(point);
    const QPointF global(widget->mapToGlobal(point));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The last button argument is the state after the event, so nothing is held down any more.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
    return true;
}

void CloseByFrame(QDialog& dialog) {
    dialog.close();
}

QSize ScreenSize() {
    // A default QSize is invalid, so the primary screen counts until a size is set, and setting
    // QSize() returns to it.
    if (FixedScreen().isValid()) return FixedScreen();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
    return {1024, 768};
}
void SetScreenSize(QSize size) {
    FixedScreen() = size;
}

QString ApplicationTitle() {
    return Title().isEmpty() ? QApplication::applicationName() : Title();
}
void SetApplicationTitle(const QString& title) {
    Title() = title;
}

QPixmap StockIcon(int id) {
    QStyle::StandardPixmap kind;
    switch (id) {
        case 32513:
            kind = QStyle::SP_MessageBoxCritical;
            break;
        case 32514:
            kind = QStyle::SP_MessageBoxQuestion;
            break;
        case 32515:
            kind = QStyle::SP_MessageBoxWarning;
            break;
        case 32516:
            kind = QStyle::SP_MessageBoxInformation;
            break;
        default:
            return {};
    }
    return QApplication::style()->standardIcon(kind).pixmap(32, 32);
}

}  // namespace vqplatform

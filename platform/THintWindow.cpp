// The application-wide hint filter.
#include "platform/THintWindow.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "platform/AnsiText.h"

namespace vqplatform {

namespace {

// Turns tooltip events of the application's widgets into hints drawn by a window that the
// registered factory makes. SetHintWindowClass creates and installs the single filter; before its
// first call the other functions do nothing or return null. Tooltip events and ShowHint meet in
// Show, which makes the window when first needed and starts the hide timer. Hiding goes through
// Cancel, which also stops that timer and forgets the hinted widget.
class THintFilter : public QObject {
public:
    THintWindowClass Make;
    std::unique_ptr<THintWindow> Window;
    // Set by the tooltip branch alone. The QPointer turns null when the widget is destroyed, so
    // the Leave test never compares with a dangling pointer.
    QPointer<QWidget> Hinted;
    QTimer HideTimer;

    THintFilter() {
        HideTimer.setSingleShot(true);
        HideTimer.setInterval(kHintHidePause);
        QObject::connect(&HideTimer, &QTimer::timeout, [this] { Cancel(); });
    }

    void Show(const std::string& text, QPoint globalPos) {
        if (!Make) return;
        if (!Window) Window = Make();
        if (!Window) return;
        const QRect r = Window->CalcHintRect(kHintMaxWidth, text);
        // The rectangle comes back at (0, 0): for a mouse at (100, 200) it moves to (100, 220).
        Window->ActivateHint(r.translated(globalPos + QPoint(0, kHintCursorOffset)), text);
        // Starting a running timer restarts it, so a new hint gets the full pause.
        HideTimer.start();
    }

    void Cancel() {
        HideTimer.stop();
        Hinted = nullptr;
        if (Window) Window->ReleaseHandle();
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ToolTip: {
                auto* widget = qobject_cast<QWidget*>(object);
                if (widget == nullptr || widget->toolTip().isEmpty() || !Make) return false;
                Hinted = widget;
                Show(ToAnsi(widget->toolTip()), static_cast<QHelpEvent*>(event)->globalPos());
                // Consumes the event, which keeps Qt from showing its own tooltip; the other
                // branches let their events through.
                return true;
            }
            case QEvent::Leave:
                if (Hinted != nullptr && object == Hinted.data()) Cancel();
                return false;
            case QEvent::MouseButtonPress:
            case QEvent::KeyPress:
            case QEvent::Wheel:
            case QEvent::ApplicationDeactivate:
                if (Window && Window->Widget() != nullptr && Window->Widget()->isVisible()) Cancel();
                return false;
            default:
                return false;
        }
    }
};

THintFilter*& Filter() {
    static THintFilter* filter = nullptr;
    return filter;
}

}  // namespace

void SetHintWindowClass(THintWindowClass make) {
    if (Filter() == nullptr) {
        // Lives as long as the program.
        Filter() = new THintFilter();
        qApp->installEventFilter(Filter());
    }
    // Cancel must come before the reset, while the old window still exists to be hidden.
    Filter()->Cancel();
    Filter()->Window.reset();
    Filter()->Make = std::move(make);
}

THintWindow* ApplicationHintWindow() {
    return Filter() != nullptr ? Filter()->Window.get() : nullptr;
}

void ShowHint(const std::string& text, QPoint globalPos) {
    if (Filter() != nullptr) Filter()->Show(text, globalPos);
}

void CancelHint() {
    if (Filter() != nullptr) Filter()->Cancel();
}

}  // namespace vqplatform

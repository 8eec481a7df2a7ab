// The widget that shows a control's back buffer and hands it the mouse.
#include "platform/TControl.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "platform/TCursorTable.h"

namespace vqplatform {

// Ties a Qt widget to its TControl in both directions. Qt events enter through the overrides of
// TWidget, which pass them to the owner's virtual handlers, while SetBounds, Invalidate and
// SetCursor push the control's state out to the widget. Painting is lazy: Invalidate sets invalid_
// and requests an update, and the next paint event runs Repaint before it copies the back buffer.
// A Qt parent may delete the widget first, so the methods test the widget_ pointer before they use
// it.
class TControl::TWidget : public QWidget {
public:
    explicit TWidget(TControl* owner) : owner_(owner) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (owner_->invalid_) owner_->Repaint();
        QPainter p(this);
        p.drawImage(0, 0, owner_->screen_.Image());
    }
    void mousePressEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (MouseButtonOf(e->button(), b))
            owner_->MouseDown(b, ShiftStateOf(e->modifiers(), e->buttons()), e->position().toPoint().x(),
                              e->position().toPoint().y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (MouseButtonOf(e->button(), b))
            owner_->MouseUp(b, ShiftStateOf(e->modifiers(), e->buttons()), e->position().toPoint().x(),
                            e->position().toPoint().y());
    }
    // Qt sends this in place of the second press, so the handlers see MouseDown, MouseUp,
    // MouseDown with ssDouble, MouseUp.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        TMouseButton b;
        if (MouseButtonOf(e->button(), b))
            owner_->MouseDown(b, ShiftStateOf(e->modifiers(), e->buttons()) | ssDouble,
                              e->position().toPoint().x(), e->position().toPoint().y());
    }
    // A size or place given by the user or a layout reaches the control's
    // handlers; what SetBounds itself set passes through unchanged.
    void resizeEvent(QResizeEvent* e) override {
        const QSize s = e->size();
        // The setGeometry call in SetBounds comes back here with the size already equal; this test
        // ends the loop.
        if (s.width() != owner_->Width() || s.height() != owner_->Height())
            owner_->SetBounds(owner_->left_, owner_->top_, s.width(), s.height());
    }
    void moveEvent(QMoveEvent* e) override {
        // A window's position is on the desktop, so left_ and top_ keep what SetBounds last
        // stored.
        if (isWindow()) return;
        const QPoint p = e->pos();
        if (p.x() != owner_->left_ || p.y() != owner_->top_)
            owner_->SetBounds(p.x(), p.y(), owner_->Width(), owner_->Height());
    }
    void enterEvent(QEnterEvent*) override { owner_->MouseEnter(); }
    void leaveEvent(QEvent*) override { owner_->MouseLeave(); }
    void mouseMoveEvent(QMouseEvent* e) override {
        owner_->MouseMove(ShiftStateOf(e->modifiers(), e->buttons()), e->position().toPoint().x(),
                          e->position().toPoint().y());
    }
    void keyPressEvent(QKeyEvent* e) override {
        // An unused key goes to QWidget, which ignores the event so that it travels on to the
        // parent widget.
        if (!owner_->KeyDown(e->key(), ShiftStateOf(e->modifiers(), Qt::NoButton))) QWidget::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        // A held key repeats KeyDown but gives a single KeyUp, at the real release.
        if (e->isAutoRepeat() || !owner_->KeyUp(e->key(), ShiftStateOf(e->modifiers(), Qt::NoButton)))
            QWidget::keyReleaseEvent(e);
    }
    void focusInEvent(QFocusEvent*) override { owner_->FocusChanged(true); }
    void focusOutEvent(QFocusEvent*) override { owner_->FocusChanged(false); }

private:
    TControl* owner_;
};

TControl::TControl() : widget_(new TWidget(this)) {}

TControl::~TControl() {
    // A parent widget may have deleted ours already.
    delete widget_.data();
}

void TControl::SetParent(TControl* parent) {
    // Qt hides a widget when its parent changes, so it has to be shown again afterwards.
    if (widget_) widget_->setParent(parent != nullptr ? parent->Widget() : nullptr);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    const bool moved = left != left_ || top != top_;
    left_ = left;
    top_ = top;
    if (width != Width() || height != Height()) {
        // Width and Height read the buffer, so it takes the new size before Resized runs.
        screen_.SetSize(width, height);
        Resized();
    }
    // Resized may have changed the bounds again.
    if (widget_) widget_->setGeometry(left_, top_, Width(), Height());
    Invalidate();
    if (moved) Moved();
}

void TControl::Invalidate() {
    invalid_ = true;
    ++invalidations_;
    if (widget_) widget_->update();
}

void TControl::Repaint() {
    // Cleared before Paint, so that an Invalidate made while painting is not lost.
    invalid_ = false;
    if (!screen_.Empty()) Paint();
}

void TControl::SetFocus() {
    if (!widget_) return;
    // A plain QWidget takes no focus by Tab or click; from the first call on, this one does.
    widget_->setFocusPolicy(Qt::StrongFocus);
    widget_->setFocus(Qt::OtherFocusReason);
}

void TControl::SetCursor(int index) {
    cursor_ = index;
    // The widget gets a QCursor built now; a later change of the table entry shows only after
    // another SetCursor.
    if (widget_) widget_->setCursor(Cursors().Cursor(index));
}

}  // namespace vqplatform

// A control: a QWidget whose picture is a back-buffer bitmap, its "screen".
// Paint draws the whole control into the back buffer; the widget's paint
// event copies it out. So what is "on the screen" can be read back (a copy
// from the screen) and captured by tests without a display. Qt's mouse
// events arrive at the virtual MouseDown, MouseUp and MouseMove, which tests
// may call directly. Resizes and moves of the widget by the user or a layout
// go through SetBounds, so the control's Resized and Moved handlers see them.
#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/TBitmap.h"
#include "platform/TMouse.h"

namespace vqplatform {

class TControl {
public:
    // Needs the application object.
    TControl();
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

    QWidget* Widget() const { return widget_; }
    void SetParent(TControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return screen_.Width(); }
    int Height() const { return screen_.Height(); }
    // The back buffer takes the new size (white) and the control is invalid.
    void SetBounds(int left, int top, int width, int height);

    TBitmap& Screen() { return screen_; }
    TCanvas& Canvas() { return screen_.Canvas(); }

    // Marks the control for painting; counted.
    virtual void Invalidate();
    int InvalidateCount() const { return invalidations_; }
    bool Invalid() const { return invalid_; }
    // Paints into the back buffer now.
    void Repaint();

    // The cursor table's index shown over the control.
    int Cursor() const { return cursor_; }
    void SetCursor(int index);

    virtual void MouseDown(TMouseButton, TShiftState, int, int) {}
    virtual void MouseUp(TMouseButton, TShiftState, int, int) {}
    virtual void MouseMove(TShiftState, int, int) {}
    // A key press (a Qt key code); true when the control used it.
    virtual bool KeyDown(int, TShiftState) { return false; }
    // A key release; true when the control used it.
    virtual bool KeyUp(int, TShiftState) { return false; }
    // The keyboard focus came or went.
    virtual void FocusChanged(bool) {}
    bool Focused() const { return widget_ && widget_->hasFocus(); }
    void SetFocus();
    // The mouse came over the control or left it.
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}

protected:
    // Draws the whole control on Canvas().
    virtual void Paint() {}
    virtual void Resized() {}
    // After SetBounds changed the position.
    virtual void Moved() {}

private:
    class TWidget;
    friend class TWidget;

    QPointer<QWidget> widget_;
    TBitmap screen_;
    int left_ = 0;
    int top_ = 0;
    bool invalid_ = true;
    int invalidations_ = 0;
    int cursor_ = 0;
};

}  // namespace vqplatform

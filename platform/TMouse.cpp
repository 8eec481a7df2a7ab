// Qt's modifiers and buttons as the shift state.
#include "platform/TMouse.h"

namespace vqplatform {

// Translates Qt's input flags into the program's own values, one bit per held key or button: Shift
// with the left button gives 1 + 8 = 9. ssDouble is never set here, so a caller that handles
// double clicks has to add it.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

bool MouseButtonOf(Qt::MouseButton button, TMouseButton& out) {
    switch (button) {
        case Qt::LeftButton:
            out = TMouseButton::mbLeft;
            return true;
        case Qt::RightButton:
            out = TMouseButton::mbRight;
            return true;
        case Qt::MiddleButton:
            out = TMouseButton::mbMiddle;
            return true;
        // The output keeps its old value here, so callers must test the result first.
        default:
            return false;
    }
}

}  // namespace vqplatform

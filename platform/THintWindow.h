// The application's hint service: one event filter on the application turns
// every tooltip request of a widget with a tooltip text into a hint shown by
// the registered hint window class, and hides the hint when the mouse leaves
// the widget, a button or key is pressed, the wheel turns or the hide pause
// runs out. Qt's own tooltip is not shown then.
#pragma once

#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>
#include <string>

#include "platform/TControl.h"

namespace vqplatform {

class THintWindow : public TControl {
public:
    // The hint's rectangle at (0, 0) for a text, wrapped within `maxWidth`.
    virtual QRect CalcHintRect(int maxWidth, const std::string& text) const = 0;
    // Shows the text in the rectangle (screen coordinates).
    virtual void ActivateHint(QRect rect, const std::string& text) = 0;
    // Hides the window.
    virtual void ReleaseHandle() = 0;
};

using THintWindowClass = std::function<std::unique_ptr<THintWindow>()>;

inline constexpr int kHintMaxWidth = 300;
inline constexpr int kHintHidePause = 2500;  // milliseconds
// The hint stands this far below the mouse.
inline constexpr int kHintCursorOffset = 20;

// Makes `make` the class of the application's hint window (the window of
// the previous class is dropped) and installs the event filter once.
void SetHintWindowClass(THintWindowClass make);
// The window of the hints, made at the first hint; null before.
THintWindow* ApplicationHintWindow();
// Shows a hint now as the filter would for the mouse at `globalPos`.
void ShowHint(const std::string& text, QPoint globalPos);
// Hides the hint shown.
void CancelHint();

}  // namespace vqplatform

// The link from controls to the application's main window: numbered window
// messages with two arguments, sent (answered at once) or posted (queued).
// The main window registers itself; without one, a sent message answers 0
// and a posted one is dropped.
#pragma once

#include <cstdint>

namespace vqplatform {

class TMessageTarget {
public:
    virtual ~TMessageTarget() = default;
    virtual std::intptr_t SendMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Queues the message; it is handled after the sender's handler returns.
    virtual void PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

void SetMainWindow(TMessageTarget* target);
TMessageTarget* MainWindow();
std::intptr_t SendToMainWindow(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
void PostToMainWindow(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

}  // namespace vqplatform

// The main window's message link.
#include "platform/TMessageLink.h"

namespace vqplatform {
namespace {

// Forwards messages to one registered target, kept as a plain pointer that is not owned. The
// target must therefore be replaced or set to null before it is destroyed, or later messages would
// reach a dead object.
TMessageTarget* mainWindow = nullptr;

}  // namespace

void SetMainWindow(TMessageTarget* target) {
    mainWindow = target;
}

TMessageTarget* MainWindow() {
    return mainWindow;
}

std::intptr_t SendToMainWindow(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    return mainWindow ? mainWindow->SendMessage(message, wParam, lParam) : 0;
}

void PostToMainWindow(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (mainWindow) mainWindow->PostMessage(message, wParam, lParam);
}

}  // namespace vqplatform

// The window messages and the hourglass cursor through the client's hooks.
#include "client/TClientHooks.h"

namespace vqclient {

std::intptr_t SendMainWindowMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    const auto& send = ClientHooks().SendMainWindowMessage;
    return send ? send(message, wParam, lParam) : 0;
}

THourglass::THourglass() {
    if (const auto& h = ClientHooks().Hourglass) h(true);
}

THourglass::~THourglass() {
    if (const auto& h = ClientHooks().Hourglass) h(false);
}

}  // namespace vqclient

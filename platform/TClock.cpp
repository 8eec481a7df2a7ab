// The system clock and the clock in use.
#include "platform/TClock.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace vqplatform {
namespace {

// Hands out one shared clock: the one given to SetClock, or else a system clock built on first
// use. The pointer is only borrowed, so call SetClock(nullptr) before destroying a clock that is
// set.
TClock* current = nullptr;

}  // namespace

void TSystemClock::Sleep(int ms) {
    // A negative delay would turn into an enormous one in the unsigned cast.
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

void TSystemClock::ProcessMessages() {
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}

std::int64_t TSystemClock::Now() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TClock& Clock() {
    static TSystemClock system;
    return current != nullptr ? *current : system;
}

void SetClock(TClock* clock) {
    current = clock;
}

}  // namespace vqplatform

// Timers: the QTimer runs only while the timer is enabled with a positive
// interval and an application exists.
#include "platform/TTimer.h"

#include <QCoreApplication>
#include <QTimer>

namespace vqplatform {

TTimer::TTimer() = default;

TTimer::~TTimer() = default;

void TTimer::SetInterval(int ms) {
    interval_ = ms;
    Restart();
}

void TTimer::SetEnabled(bool on) {
    enabled_ = on;
    Restart();
}

void TTimer::Fire() {
    if (OnTimer) OnTimer();
}

void TTimer::Restart() {
    if (timer_) timer_->stop();
    if (!enabled_ || interval_ <= 0 || QCoreApplication::instance() == nullptr) return;
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { Fire(); });
    }
    timer_->start(interval_);
}

}  // namespace vqplatform

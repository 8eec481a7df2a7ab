// A timer over QTimer: an interval, an enabled flag and the handler called
// on each tick. Fire runs one tick by hand, as tests do.
#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace vqplatform {

class TTimer {
public:
    TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    ~TTimer();

    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    void Fire();

    std::function<void()> OnTimer;

private:
    void Restart();

    int interval_ = 1000;
    bool enabled_ = false;
    std::unique_ptr<QTimer> timer_;
};

}  // namespace vqplatform

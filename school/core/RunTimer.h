// The timers an exercise run drives: the script timer, the run clock and the
// error-picture timer. The window adapts its platform timers to this; tests
// fire fakes by calling the run's handlers. The run reads no clock of its
// own.
#pragma once

namespace vqschool {

class RunTimer {
public:
    virtual ~RunTimer() = default;

    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool Enabled() const = 0;
    // Milliseconds between ticks.
    virtual void SetInterval(int ms) = 0;
    virtual int Interval() const = 0;
};

// A timer that only keeps its state: for runs without a window (the handlers
// are called by whoever drives the run).
class TManualRunTimer : public RunTimer {
public:
    explicit TManualRunTimer(int interval = 1000) : interval_(interval) {}

    void Start() override { enabled_ = true; }
    void Stop() override { enabled_ = false; }
    bool Enabled() const override { return enabled_; }
    void SetInterval(int ms) override { interval_ = ms; }
    int Interval() const override { return interval_; }

private:
    bool enabled_ = false;
    int interval_;
};

}  // namespace vqschool

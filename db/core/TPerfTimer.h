// A stopwatch over the monotonic high-resolution clock: passes of long
// operations are timed with it; nothing of it reaches any output.
#pragma once

#include <chrono>
#include <cstdint>

namespace vqdb {

class TPerfTimer {
public:
    using Clock = std::chrono::steady_clock;

    TPerfTimer() : frequency_(Clock::period::den / Clock::period::num) {}

    void Start() { start_ = Clock::now(); }
    // Adds the time since Start to the accumulated count.
    void Stop() { accumulated_ += (Clock::now() - start_).count(); }
    void Reset() { accumulated_ = 0; }

    // Counter ticks per second.
    std::int64_t Frequency() const { return frequency_; }
    std::int64_t Ticks() const { return accumulated_; }
    double Seconds() const { return static_cast<double>(accumulated_) / static_cast<double>(frequency_); }

private:
    Clock::time_point start_ = Clock::now();
    std::int64_t accumulated_ = 0;
    std::int64_t frequency_;
};

}  // namespace vqdb

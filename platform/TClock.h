// Time as the views see it: sleeping, letting the application handle its
// pending messages, and the time now. Injected, so tests run on a clock of
// their own.
#pragma once

#include <cstdint>

namespace vqplatform {

class TClock {
public:
    virtual ~TClock() = default;
    virtual void Sleep(int ms) = 0;
    virtual void ProcessMessages() = 0;
    // Milliseconds from an arbitrary start.
    virtual std::int64_t Now() const = 0;
};

// The machine's monotonic clock and the application's event loop.
class TSystemClock : public TClock {
public:
    void Sleep(int ms) override;
    void ProcessMessages() override;
    std::int64_t Now() const override;
};

// Stands still until slept; counts the calls to ProcessMessages.
class TManualClock : public TClock {
public:
    void Sleep(int ms) override { now_ += ms > 0 ? ms : 0; }
    void ProcessMessages() override { ++processed_; }
    std::int64_t Now() const override { return now_; }
    void Advance(std::int64_t ms) { now_ += ms; }
    int ProcessedCount() const { return processed_; }

private:
    std::int64_t now_ = 0;
    int processed_ = 0;
};

// The clock in use: the system clock unless one was set.
TClock& Clock();
// Sets the clock in use (not owned); null goes back to the system clock.
void SetClock(TClock* clock);

}  // namespace vqplatform

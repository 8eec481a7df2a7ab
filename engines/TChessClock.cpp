// TChessClock: used times, switches and pauses.
#include "engines/TChessClock.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vqengines {

namespace {

// Sums of used times wrap like the tick counter instead of overflowing.
std::int32_t Add(std::int32_t a, std::int32_t b) {
    // Goes through unsigned because signed overflow is undefined in C++, while unsigned sums wrap.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

std::uint32_t SystemTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, so the count starts again from 0 after about 49.7 days.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TChessClock::TChessClock(TTickSource ticks) : ticks_(std::move(ticks)) {
    Reset();
}

void TChessClock::Reset() {
    white_ = 0;
    black_ = 0;
    plyCount_ = 0;
    running_ = kStopped;
}

std::int32_t TChessClock::PauseAt(std::uint32_t tick) {
    // Kept for ResumeAt. A second PauseAt without a resume between would store kStopped here, and
    // the side would not start again.
    saved_ = running_;
    std::int32_t added = 0;
    if (running_ != kStopped) {
        added = std::max(static_cast<std::int32_t>(tick - lastSwitch_), 0);  // a switch came after the tick
        std::int32_t& side = running_ == kWhite ? white_ : black_;
        side = Add(side, added);
    }
    running_ = kStopped;
    return added;
}

void TChessClock::ResumeAt(std::uint32_t tick) {
    lastSwitch_ = tick;
    running_ = saved_;
}

void TChessClock::Press() {
    if (running_ == kWhite) {
        StartBlack();
    } else if (running_ == kBlack) {
        StartWhite();
    }
}

std::int32_t TChessClock::StartWhite() {
    const std::uint32_t now = Now();
    // Unsigned subtraction survives a wrap: from 0xFFFFFFF0 to 0x10 it gives 32. When the clock
    // was stopped, the value is returned but charged to neither side.
    const auto e = static_cast<std::int32_t>(now - lastSwitch_);
    if (running_ == kWhite) {
        white_ = Add(white_, e);
    } else if (running_ == kBlack) {
        black_ = Add(black_, e);
        ++plyCount_;
    }
    lastSwitch_ = now;
    // With White already running this books the time so far and opens a new interval, without
    // counting a ply.
    running_ = kWhite;
    return e;
}

std::int32_t TChessClock::StartBlack() {
    const std::uint32_t now = Now();
    const auto e = static_cast<std::int32_t>(now - lastSwitch_);
    if (running_ == kWhite) {
        white_ = Add(white_, e);
        ++plyCount_;
    } else if (running_ == kBlack) {
        black_ = Add(black_, e);
    }
    lastSwitch_ = now;
    running_ = kBlack;
    return e;
}

std::int32_t TChessClock::WhiteUsed() const {
    // Adds the open interval to the result without storing it, so reading the clock changes
    // nothing.
    return running_ == kWhite ? Add(white_, SinceSwitch()) : white_;
}

std::int32_t TChessClock::BlackUsed() const {
    return running_ == kBlack ? Add(black_, SinceSwitch()) : black_;
}

std::int32_t TChessClock::SinceSwitch() const {
    return static_cast<std::int32_t>(Now() - lastSwitch_);
}

}  // namespace vqengines

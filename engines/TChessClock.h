// TChessClock: the time each side has used in the game an engine plays, read
// from an injected millisecond tick source. Tick differences are taken modulo
// 2^32, so a wrap of the counter does not disturb a running clock. Every
// method runs in the engine thread.
#pragma once

#include <cstdint>
#include <functional>

namespace vqengines {

// 32-bit milliseconds that wrap; the default counts a monotonic clock.
using TTickSource = std::function<std::uint32_t()>;
std::uint32_t SystemTickCount();

class TChessClock {
public:
    static constexpr std::uint8_t kWhite = 0;
    static constexpr std::uint8_t kBlack = 1;
    static constexpr std::uint8_t kStopped = 2;

    explicit TChessClock(TTickSource ticks = SystemTickCount);

    void Reset();
    // Stops the running side; Resume restarts it. Returns the milliseconds
    // added to the side that ran.
    std::int32_t Pause() { return PauseAt(Now()); }
    // Pause as of an earlier tick (the moment another thread asked for it).
    std::int32_t PauseAt(std::uint32_t tick);
    void Resume() { ResumeAt(Now()); }
    void ResumeAt(std::uint32_t tick);
    // Switches the running side; nothing when stopped.
    void Press();
    // Start the side, charging the time since the last switch to the side
    // that ran; a switch from the other side counts one ply. Return that time.
    std::int32_t StartWhite();
    std::int32_t StartBlack();
    std::int32_t WhiteUsed() const;
    std::int32_t BlackUsed() const;
    std::int32_t SinceSwitch() const;
    void SetWhiteUsed(std::int32_t ms) { white_ = ms; }
    void SetBlackUsed(std::int32_t ms) { black_ = ms; }

    std::int32_t PlyCount() const { return plyCount_; }
    void SetPlyCount(std::int32_t plies) { plyCount_ = plies; }
    std::uint8_t RunningSide() const { return running_; }

    // The tick source's now; callable from any thread when the source is.
    std::uint32_t Now() const { return ticks_(); }

private:
    TTickSource ticks_;
    std::int32_t white_ = 0;
    std::int32_t black_ = 0;
    std::int32_t plyCount_ = 0;
    std::uint8_t running_ = kStopped;
    std::uint8_t saved_ = kStopped;
    std::uint32_t lastSwitch_ = 0;
};

}  // namespace vqengines

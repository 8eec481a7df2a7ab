// The time control of a game: the plain record callers post (TTimeControl)
// and the controller that turns a ply into the seconds a side may have used
// by then (Budget), the period in force and the move where it ends.
#pragma once

#include <array>
#include <cstdint>

namespace vqengines {

// 0 periods (tournament control), 1 minutes per 60 moves, 2 a fixed value
// (a search depth; no clock budget).
enum : std::uint8_t { tcPeriods = 0, tcMinutes = 1, tcFixed = 2 };

struct TTimePeriod {
    std::int32_t Seconds = 0;    // base time of the period
    std::int32_t Moves = 0;      // moves the period lasts; 0 until the game ends
    std::int32_t Increment = 0;  // seconds added per move made in the period
};

// The record a caller builds. In mode 1 the first period's seconds hold the
// minutes, in mode 2 the fixed value.
struct TTimeControl {
    std::uint8_t Mode = tcFixed;
    std::int32_t Count = 1;
    std::uint16_t Flags = 0;  // not read by the engines; callers set 0
    std::array<TTimePeriod, 4> Periods{};
};

class TTimeControler {
public:
    static constexpr int kMaxPeriods = 4;

    TTimeControler() { Clear(); }

    // Refuses (false, nothing changed) a record that no caller makes and the
    // arithmetic cannot take: in modes 0 and 1 a count outside 1..4 or a
    // negative number of moves; otherwise a count outside 0..4.
    bool Assign(const TTimeControl& record);
    static bool IsValid(const TTimeControl& record);
    void InitMinutes(std::int32_t minutes);
    void SetFixed(std::int32_t value);
    void Clear();

    int PeriodIndex(int ply) const;
    // Seconds a side may have used by that ply; 0 in mode 2 and above.
    std::int32_t Budget(int ply) const;
    // Move number at which the period in force ends; 0 in a sudden-death
    // period and in mode 2 and above.
    std::int32_t PeriodEndMove(int ply) const;

    std::uint8_t Mode() const { return mode_; }
    std::int32_t Count() const { return count_; }
    const TTimePeriod& Period(int i) const { return periods_[static_cast<std::size_t>(i)]; }

private:
    const TTimePeriod& Effective(long long i) const {
        return periods_[static_cast<std::size_t>(i < count_ ? i : count_ - 1)];
    }

    std::uint8_t mode_ = tcFixed;
    std::int32_t count_ = 1;
    std::array<TTimePeriod, kMaxPeriods> periods_{};
};

}  // namespace vqengines

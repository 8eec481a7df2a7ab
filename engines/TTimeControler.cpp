// TTimeControler: periods, budgets and period ends.
#include "engines/TTimeControler.h"

#include <algorithm>
#include <limits>

namespace vqengines {

namespace {

// Saturates instead of wrapping, so that a sum kept in 64 bits narrows to the nearest value a
// 32-bit field can hold.
std::int32_t Clamp32(long long v) {
    return static_cast<std::int32_t>(std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool TTimeControler::IsValid(const TTimeControl& record) {
    const bool clocked = record.Mode == tcPeriods || record.Mode == tcMinutes;
    // A clocked record needs at least one period because the walks below fall back on the last
    // one; a fixed one may have none.
    if (record.Count < (clocked ? 1 : 0) || record.Count > kMaxPeriods) return false;
    for (int i = 0; i < record.Count; ++i)
        if (record.Periods[static_cast<std::size_t>(i)].Moves < 0) return false;
    return true;
}

bool TTimeControler::Assign(const TTimeControl& record) {
    if (!IsValid(record)) return false;
    mode_ = record.Mode;
    count_ = record.Count;
    std::copy_n(record.Periods.begin(), count_, periods_.begin());
    return true;
}

void TTimeControler::InitMinutes(std::int32_t minutes) {
    mode_ = tcMinutes;
    count_ = 1;
    // One period that repeats: 5 minutes become 300 seconds for 60 moves, and the same again for
    // the next 60.
    periods_[0] = {Clamp32(static_cast<long long>(minutes) * 60), 60, 0};
}

void TTimeControler::SetFixed(std::int32_t value) {
    mode_ = tcFixed;
    periods_[0].Seconds = value;
}

void TTimeControler::Clear() {
    count_ = 1;
    periods_ = {};
    SetFixed(0);
}

// m moves completed; periods are walked once, then the repeating last period
// is counted in one step.
int TTimeControler::PeriodIndex(int ply) const {
    if (mode_ >= tcFixed || count_ < 1) return 0;
    const long long m = ply / 2;
    long long sum = 0;
    for (int i = 0; i < count_; ++i) {
        const std::int32_t moves = periods_[static_cast<std::size_t>(i)].Moves;
        if (moves == 0) return i;
        sum += moves;
        if (sum > m) return i;
    }
    // No period had 0 moves when this is reached, so the division has a divisor. With periods of
    // 40 and 20 moves at ply 140, m is 70 and sum 60: the index is 2 + 10 / 20 = 2, the first
    // repeat of the last period.
    const long long last = periods_[static_cast<std::size_t>(count_ - 1)].Moves;
    return static_cast<int>(std::min<long long>(count_ + (m - sum) / last, std::numeric_limits<int>::max()));
}

std::int32_t TTimeControler::Budget(int ply) const {
    if (mode_ >= tcFixed || count_ < 1) return 0;
    const long long m = ply / 2;
    const int c = PeriodIndex(ply);
    long long sum = 0;
    long long total = 0;
    for (long long i = 0; i <= c; ++i) {
        const TTimePeriod& p = Effective(i);
        sum += p.Seconds;
        if (i < c) {
            sum += static_cast<long long>(p.Moves) * p.Increment;
            total += p.Moves;
        } else {
            // The current period gives its seconds at once and increments only for moves made in
            // it. With 40 moves in 5400 s, then 20 in 1800 s, and 30 s a move, ply 90 gives 5400 +
            // 1200 + 1800 + 5 * 30 = 8550.
            sum += (m - total) * p.Increment;
        }
    }
    return Clamp32(sum);
}

std::int32_t TTimeControler::PeriodEndMove(int ply) const {
    if (mode_ >= tcFixed || count_ < 1) return 0;
    const int c = PeriodIndex(ply);
    long long sum = 0;
    for (long long i = 0; i <= c; ++i) {
        const std::int32_t moves = Effective(i).Moves;
        sum = moves == 0 ? 0 : sum + moves;
    }
    return Clamp32(sum);
}

}  // namespace vqengines

// The material-difference condition of a chess criterion: for pawns,
// knights, bishops, rooks and queens, White's count minus Black's must lie in
// a range. Kept incrementally while a game is replayed, one frame per open
// variation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vqdb {

class TMatDiff {
public:
    // A minimum of this value: no condition on the kind.
    static constexpr std::int32_t kNoCondition = INT32_MIN;
    static constexpr int kKinds = 5;
    using TValues = std::array<std::int32_t, kKinds>;

    void SetRanges(const std::int32_t* minimum, const std::int32_t* maximum);
    void CopyFrom(const TMatDiff& other) { SetRanges(other.minimum_.data(), other.maximum_.data()); }
    // The first frame, recomputed.
    void Reset();
    // Differences 0, then the verdict of each kind with a condition.
    void Recompute();
    // A piece of the code added to or removed from the board.
    void Update(std::int32_t code, bool added);
    void Push();
    // Nothing below the first frame.
    void Pop();

    bool Verdict() const { return frames_[current_].verdict != 0; }
    const TValues& Differences() const { return frames_[current_].differences; }
    const TValues& Minimum() const { return minimum_; }
    const TValues& Maximum() const { return maximum_; }
    std::size_t Depth() const { return current_; }

private:
    struct TFrame {
        std::uint8_t verdict = 0;
        TValues differences{};
    };
    void Judge();

    TValues minimum_{};
    TValues maximum_{};
    std::vector<TFrame> frames_ = std::vector<TFrame>(1);
    std::size_t current_ = 0;
};

}  // namespace vqdb

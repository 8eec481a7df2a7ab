// The material difference.
#include "db/records/chess/TMatDiff.h"

namespace vqdb {
namespace {

// 0 pawn .. 4 queen; -1 for kings, empty and off-board codes.
int Kind(std::int32_t code) {
    // White codes sit in the high byte, so 0x2000 becomes 32, a pawn. The empty code 0x8000 lies
    // outside the mask, stays unshifted and gives -1.
    if (code & 0x7F00) code >>= 8;
    switch (code) {
        case 32:
            return 0;
        case 16:
            return 1;
        case 8:
            return 2;
        case 4:
            return 3;
        case 2:
            return 4;
        default:
            return -1;
    }
}

}  // namespace

// Judges nothing itself; Reset must follow for the verdict to reflect the new ranges.
void TMatDiff::SetRanges(const std::int32_t* minimum, const std::int32_t* maximum) {
    for (int k = 0; k < kKinds; ++k) {
        minimum_[static_cast<std::size_t>(k)] = minimum[k];
        maximum_[static_cast<std::size_t>(k)] = maximum[k];
    }
    current_ = 0;
}

void TMatDiff::Reset() {
    current_ = 0;
    Recompute();
}

void TMatDiff::Judge() {
    TFrame& f = frames_[current_];
    f.verdict = 1;
    for (std::size_t k = 0; k < kKinds; ++k) {
        if (minimum_[k] == kNoCondition) continue;
        // Both bounds are inclusive, and one kind out of range fails the whole condition.
        if (f.differences[k] < minimum_[k] || f.differences[k] > maximum_[k]) {
            f.verdict = 0;
            return;
        }
    }
}

void TMatDiff::Recompute() {
    // Starts from a balance of zero without looking at a board; differences arise only from later
    // Update calls.
    frames_[current_].differences.fill(0);
    Judge();
}

void TMatDiff::Update(std::int32_t code, bool added) {
    const int kind = Kind(code);
    if (kind < 0 || minimum_[static_cast<std::size_t>(kind)] == kNoCondition) return;
    const bool white = (code & 0x7F00) != 0;
    // Counts White minus Black: a black knight removed has white and added both false, so the
    // knight difference rises by 1.
    frames_[current_].differences[static_cast<std::size_t>(kind)] += white == added ? 1 : -1;
    Judge();
}

void TMatDiff::Push() {
    // Frames are kept after Pop and reused by the next variation.
    if (current_ + 1 == frames_.size()) frames_.emplace_back();
    frames_[current_ + 1] = frames_[current_];
    ++current_;
}

void TMatDiff::Pop() {
    if (current_ > 0) --current_;
}

}  // namespace vqdb

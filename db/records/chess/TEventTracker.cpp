// The event tracker.
#include "db/records/chess/TEventTracker.h"

#include "base/ByteOrder.h"

namespace vqdb {
namespace {

// The first three flags are tested on the step an event is waiting for, the ply limit only on the
// event's first step, whichever step has been reached.
constexpr std::uint32_t kLeaving = 1u << 23;
constexpr std::uint32_t kCaptureApplies = 1u << 22;
constexpr std::uint32_t kCaptureRequired = 1u << 20;
constexpr std::uint32_t kPlyLimit = 1u << 15;

}  // namespace

// Copies the block into host-order words, so the caller's bytes are not needed afterwards. Steps
// begin at index 2, which leaves 0 and 1 free as the marks for failed and completed in the
// progress field.
void TEventTracker::Init(const std::uint8_t* block, bool stacking) {
    stacking_ = stacking;
    const std::uint32_t length = vqbytes::LoadLE32(block);
    words_.resize(length / 4 - 1);
    for (std::size_t i = 0; i < words_.size(); ++i) words_[i] = vqbytes::LoadLE32(block + 4 + 4 * i);
    events_ = static_cast<int>(words_[0]);
    start_.assign(static_cast<std::size_t>(events_), 0);
    end_.assign(static_cast<std::size_t>(events_), 0);
    std::int32_t start = 2;
    for (int e = 0; e < events_; ++e) {
        start_[static_cast<std::size_t>(e)] = start;
        start = end_[static_cast<std::size_t>(e)] = start + 2 * static_cast<std::int32_t>(words_[start - 1]);
    }
    terms_ = events_ > 1 ? static_cast<std::size_t>(start) : 0;
    frames_.assign(static_cast<std::size_t>(2 * events_), 0);
    Reset();
}

void TEventTracker::Reset() {
    current_ = 0;
    depth_ = 0;
    std::int32_t* f = frame();
    for (int e = 0; e < events_; ++e) {
        f[2 * e] = start_[static_cast<std::size_t>(e)];
        f[2 * e + 1] = 0;
    }
    changed_ = 1;
    verdict_ = 0;
}

// Tests only the step the event waits for, so steps match strictly in order. A progress of 0 or 1
// is a mark, not an index, and must be turned away before words_ is read.
bool TEventTracker::Matches(int event, int square, std::int32_t code, bool leaving, bool capture) const {
    const std::int32_t at = frame()[2 * event];
    if (at <= 1) return false;
    const std::uint32_t step = words_[static_cast<std::size_t>(at)];
    if (((step & kLeaving) != 0) != leaving || static_cast<int>(step >> 24) != square) return false;
    if ((step & kCaptureApplies) && ((step & kCaptureRequired) != 0) != capture) return false;
    return (static_cast<std::uint32_t>(code) & words_[static_cast<std::size_t>(at) + 1]) != 0;
}

void TEventTracker::Advance(int event) {
    std::int32_t* f = frame();
    f[2 * event] += 2;
    if (f[2 * event] == end_[static_cast<std::size_t>(event)]) {
        f[2 * event] = 1;
        changed_ = 1;
    } else {
        // The ply count restarts with each step gained. changed_ stays as it is, because the
        // verdict depends only on whether an event is open, completed or failed.
        f[2 * event + 1] = 0;
    }
}

void TEventTracker::PieceLeaves(int square, bool capture) {
    // The code comes from the bound board, so this must be called while the piece still stands
    // there. Without a board the code is 0, which no mask matches.
    const std::int32_t code = codes_ ? codes_[square & 0x7F] : 0;
    for (int e = 0; e < events_; ++e)
        if (Matches(e, square & 0xFF, code, true, capture)) Advance(e);
}

void TEventTracker::PieceArrives(int square, std::int32_t code, bool capture) {
    for (int e = 0; e < events_; ++e)
        if (Matches(e, square & 0xFF, code, false, capture)) Advance(e);
}

void TEventTracker::PlyPassed() {
    std::int32_t* f = frame();
    for (int e = 0; e < events_; ++e) {
        const std::uint32_t first = words_[static_cast<std::size_t>(start_[static_cast<std::size_t>(e)])];
        // The counter goes up even when the event has no limit. With a limit of 3, the third ply
        // without a step still passes and the fourth fails the event.
        if (++f[2 * e + 1] > static_cast<std::int32_t>(first & 0x7FFF) && (first & kPlyLimit)) {
            f[2 * e] = 0;
            changed_ = 1;
        }
    }
}

int TEventTracker::Evaluate() {
    if (!changed_) return verdict_;
    changed_ = 0;
    const std::int32_t* f = frame();
    auto state = [&](std::size_t e) { return f[2 * e]; };
    if (events_ == 0) return verdict_ = 1;
    if (events_ == 1) {
        const std::int32_t p = state(0);
        return verdict_ = p == 1 ? 1 : p == 0 ? -1 : 0;
    }
    // One word serves twice: W = 2 means that event 2 is the first operand and that two pairs
    // follow.
    const std::uint32_t w = words_[terms_];
    bool undecided = false;
    bool value = false;
    // Folds operands strictly left to right, with no precedence of AND over OR. An open event
    // counts as true, since it may still complete: with A open and B failed, "A AND B" goes from
    // true to false, so the verdict is -1 although A is undecided.
    auto take = [&](std::size_t e, bool isAnd) {
        const std::int32_t p = state(e);
        if (p > 1) {
            undecided = true;
            if (!isAnd) value = true;
        } else if (isAnd) {
            value = value && p == 1;
        } else {
            value = value || p == 1;
        }
    };
    take(w, false);
    for (std::size_t t = 0; t < w; ++t) take(words_[terms_ + 1 + 2 * t], words_[terms_ + 2 + 2 * t] != 0);
    return verdict_ = !value ? -1 : undecided ? 0 : 1;
}

// The new frame starts with the progress of the line it branches from, so the cached verdict still
// holds. Without stacking, variations go on in the one shared frame and Pop restores nothing.
void TEventTracker::Push() {
    ++depth_;
    if (!stacking_) return;
    const std::size_t n = static_cast<std::size_t>(2 * events_);
    // Resize comes before the iterators are taken, as it may move the storage.
    if (frames_.size() < (current_ + 2) * n) frames_.resize((current_ + 2) * n);
    std::copy(frames_.begin() + static_cast<std::ptrdiff_t>(current_ * n),
              frames_.begin() + static_cast<std::ptrdiff_t>((current_ + 1) * n),
              frames_.begin() + static_cast<std::ptrdiff_t>((current_ + 1) * n));
    ++current_;
}

void TEventTracker::Pop() {
    --depth_;
    if (!stacking_ || current_ == 0) return;
    --current_;
    // The progress is the one before the variation again.
    changed_ = 1;
}

}  // namespace vqdb

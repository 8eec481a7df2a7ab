// Moves-in pools of a user tree.
#include "db/records/trees/TMovesInPool.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/TTreeNavigator.h"

namespace vqdb {

void TMovesInPool::Attach(TTreeNavigator& navigator, TArray* gameList) {
    navigator_ = &navigator;
    gameList_ = gameList;
    stat_ = std::make_unique<TBranchStat>();
}

// Equal move records collapse into one entry, while accepted ways get consecutive occurrence
// numbers in the statistic. Say three ways pass, the first two with the same move and parents 40
// and 90, the third with another move and parent 120: the entries become parent -1 with
// occurrences 0 and 1, and parent 120 with occurrence 2.
std::int32_t TMovesInPool::Build(const std::uint8_t* visible, std::int32_t ways,
                                 std::shared_ptr<TDbSubset> subset) {
    subset_ = std::move(subset);
    entries_.clear();
    if (!navigator_) return 0;
    stat_->Clear();
    std::int32_t number = 0;
    for (std::int32_t k = 0; k < ways; ++k) {
        if (visible && !visible[k]) continue;
        TEntry way;
        std::int32_t count = 0, start = 0;
        const std::int32_t parent = navigator_->GetMoveIn(k, way.move.data(), count, start);
        // A skipped way uses up no number, so k and number drift apart; the entries must refer to
        // number.
        if (parent == -2) continue;
        if (parent == -1) {
            // The root: no move leads in.
            entries_.clear();
            stat_->Clear();
            return 0;
        }
        auto at = std::find_if(entries_.begin(), entries_.end(),
                               [&](const TEntry& e) { return e.move == way.move; });
        if (at == entries_.end()) {
            way.parent = parent;
            entries_.push_back(std::move(way));
            at = entries_.end() - 1;
        } else {
            // A second way with this move makes a single parent ambiguous, so ExecuteMoveIn hands
            // on -1 together with the caller's record.
            at->parent = -1;
        }
        stat_->AddOccurrence(number, start, count);
        at->occurrences.push_back(number);
        ++number;
    }
    return GetCount();
}

void TMovesInPool::GetArray(std::uint8_t* records) const {
    for (std::size_t n = 0; n < entries_.size(); ++n)
        std::memcpy(records + n * kMoveBytes, entries_[n].move.data(), kMoveBytes);
}

void TMovesInPool::GetStatArray(std::uint8_t* records, TDbSubset* subset) {
    TDbSubset* filter = subset_.get();
    if (subset) {
        if (subset_) subset->Intersect(*subset_);
        filter = subset;
    }
    // With no entries the game list is not touched, so a null list is fatal only when there is
    // something to count.
    if (!entries_.empty()) {
        if (!gameList_) FatalError(Err::ArrayCreationOfArrayFromNull);
        stat_->Process(*gameList_, filter);
    }
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        std::uint8_t* r = records + n * kStatBytes;
        std::memcpy(r, entries_[n].move.data(), kMoveBytes);
        std::uint32_t counts[4] = {0, 0, 0, 0};
        // An entry's counts are the sum over its occurrences; those of entry 1 start at byte 36 +
        // 20 = 56.
        for (const std::int32_t o : entries_[n].occurrences) stat_->AddCounts(o, counts);
        for (int k = 0; k < 4; ++k) vqbytes::StoreLE32(r + kMoveBytes + 4 * k, counts[k]);
    }
}

std::int32_t TMovesInPool::ExecuteMoveIn(std::int32_t n, const ARBOR_Position& record) {
    if (!navigator_ || n < 0 || n >= GetCount()) return 0;
    return navigator_->GoToNodeOrPosition(entries_[static_cast<std::size_t>(n)].parent, record);
}

}  // namespace vqdb

// The walker of branch lists: a tree search that, from each found node of
// a position, reports the node's games group by group in game-list order
// (the games that share their first `depth` moves after the node, the games
// that end at the node as a group of their own), and walks from the root to
// a found node collecting the moves of the way in.
//
// Moves are kept as two-byte moves (TTwoByteMove) in a TWordList, one
// 16-bit entry each (first byte low). The walk checks what it reads: skip
// offsets after their 231 and inside the file, game counts inside the
// group's games, the way in never passing its node; what does not fit is
// TBException (1020).
#pragma once

#include <cstdint>
#include <vector>

#include "db/core/TCodePosition.h"
#include "db/records/trees/TTreeSearch.h"

namespace vqdb {

// A branch record: the moves of one walk and what they stand for.
class TWordList {
public:
    virtual ~TWordList() = default;

    void Clear() { entries_.clear(); }
    void Append(std::uint16_t entry) { entries_.push_back(entry); }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    std::uint16_t At(std::int32_t i) const { return entries_[static_cast<std::size_t>(i)]; }
    std::uint16_t& At(std::int32_t i) { return entries_[static_cast<std::size_t>(i)]; }
    const std::uint16_t* Data() const { return entries_.data(); }

    std::int32_t node = -1;
    // First entry of the key line; in a way-in record the last move.
    std::int32_t keyStart = 0;
    std::int32_t firstGame = 0;
    std::int32_t gameCount = 0;
    std::int32_t moves = 0;
    std::int32_t nodeOffset = 0;

private:
    std::vector<std::uint16_t> entries_;
};

inline std::uint16_t WordOf(TTwoByteMove m) {
    return static_cast<std::uint16_t>(m.first | (m.second << 8));
}
inline TTwoByteMove MoveOf(std::uint16_t w) {
    return TTwoByteMove{static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)};
}

class TBranchWalker : public TTreeSearch {
public:
    using TTreeSearch::TTreeSearch;

    // The next group of the record's node (record.node); false when the
    // node has none left. A fraction in (0, 1) sets the smallest group
    // worth reporting to that share of the node's games.
    bool NextBranch(TWordList& record, std::int32_t depth, double fraction);
    // The way in from the root to the record's node.
    bool WalkToNode(TWordList& record);
    void Forget() { currentNode_ = -1; }

protected:
    int ProgressTick() override;

private:
    bool HasMore() const;
    void WalkBranch();
    void FinishBranch();
    void AppendMove(TTwoByteMove m);

    std::int32_t depth_ = 0;
    std::int32_t nextStart_ = 0;
    std::int32_t nodeEnd_ = 0;
    std::int32_t recorded_ = 0;
    std::int32_t subEnd_ = 0;
    std::int32_t gameIndex_ = 0;
    std::int32_t currentNode_ = -1;
    TWordList* record_ = nullptr;
    std::int32_t minimum_ = 0;
    TCodePosition position_;
    bool wayIn_ = false;
};

}  // namespace vqdb

// The novelty search of a user tree: follows one game through the tree
// stream, with the position index of the tree, and finds the first ply after
// which no tree node holding the game's position has a child by the game's
// next move that carries a game other than the game itself. Transpositions
// count: wherever the index holds the game's position, its nodes take the
// place of the nodes followed so far.
#pragma once

#include <cstdint>
#include <vector>

#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TTreeGamer.h"

namespace vqdb {

class DTControl;
class TTreeStream;

class TNoveltyWalker {
public:
    TNoveltyWalker() = default;
    virtual ~TNoveltyWalker() = default;
    TNoveltyWalker(const TNoveltyWalker&) = delete;
    TNoveltyWalker& operator=(const TNoveltyWalker&) = delete;

    // Neither is owned; both must outlive the walker's use.
    void Attach(TTreeStream& stream, DTControl& index);
    // Plies in the tree, -1 when the whole body is. The body is the native
    // one-byte move code of a main line; ownIndex the game's game-list
    // index, -1 (or less) for none.
    std::int32_t Run(const std::uint8_t* body, std::int32_t length, std::int32_t ownIndex);

    // The nodes of the last common position (those of the last step).
    std::int32_t GetCount() const { return static_cast<std::int32_t>(entries_.size()); }
    std::int32_t GetListStart(std::int32_t n) const {
        return entries_.at(static_cast<std::size_t>(n)).listStart;
    }
    std::int32_t GetGameCount(std::int32_t n) const {
        return entries_.at(static_cast<std::size_t>(n)).gameCount;
    }
    std::int32_t GetPlies() const { return plies_; }

private:
    struct TEntry {
        std::int32_t listStart = 0;
        std::int32_t gameCount = 0;
    };

    // Moves every candidate along the move (source and target squares);
    // false when none is left.
    bool FollowMove(const std::uint8_t item[4]);
    void LookUp();

    TTreeGamer replayer_;
    TPositionPacker packer_;
    TTreeStream* stream_ = nullptr;
    DTControl* index_ = nullptr;
    std::vector<std::int32_t> candidates_;
    std::vector<TEntry> entries_;
    std::int32_t ownIndex_ = -1;
    std::int32_t plies_ = 0;
};

}  // namespace vqdb

// Moves-in pools of a user tree: the distinct last moves of the ways in to
// the tree's current position, each with the games of the ways that end
// with it. Built from the navigator's ways in (the visible ones when the
// tree has a filter); counted over the tree's game list.
//
// Move record (20 bytes, the game module's move item): byte 0 kind 1, byte
// 1 the piece type after the move, bytes 2-3 source and target (0x88),
// bytes 4-17 zero, byte 18 the castling rights and byte 19 the en-passant
// square of the position before the move (the tree's forms). Two ways give
// one entry when their records are equal.
//
// Records written for the caller: GetArray 20 bytes per entry (the move
// record); GetStatArray 36 bytes per entry: the move record, then four
// little-endian uint32 counts of result classes 0-3.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TBranchPool.h"

namespace vqdb {

class TArray;
class TDbSubset;
class TTreeNavigator;

class TMovesInPool {
public:
    static constexpr std::int32_t kMoveBytes = 20;
    static constexpr std::int32_t kStatBytes = 36;

    TMovesInPool() = default;
    virtual ~TMovesInPool() = default;
    TMovesInPool(const TMovesInPool&) = delete;
    TMovesInPool& operator=(const TMovesInPool&) = delete;

    // The navigator (not owned, must outlive the pool's use) and its game
    // list; a new empty statistic.
    void Attach(TTreeNavigator& navigator, TArray* gameList);
    // The entries of the ways in whose flag is nonzero (every way with no
    // flags); the subset is the filter of later counts (shared, may be
    // null). 0 entries when a way is the tree's root.
    std::int32_t Build(const std::uint8_t* visible, std::int32_t ways, std::shared_ptr<TDbSubset> subset);
    // The move record of every entry, in order.
    void GetArray(std::uint8_t* records) const;
    // The records with the counts of their games. A given subset is first
    // intersected in place with the pool's filter (when there is one) and
    // then filters the counts; none: the pool's filter.
    void GetStatArray(std::uint8_t* records, TDbSubset* subset);
    // Moves the navigator to the position before entry n's move: its
    // parent node, or the position found by search when several ways share
    // the move. The found count; 0 and nothing moved for n outside.
    std::int32_t ExecuteMoveIn(std::int32_t n, const ARBOR_Position& record);

    std::int32_t GetCount() const { return static_cast<std::int32_t>(entries_.size()); }
    const TTreeNavigator* Navigator() const { return navigator_; }
    // The parent offset of entry n (-1 shared by several ways).
    std::int32_t ParentOffset(std::int32_t n) const { return entries_[static_cast<std::size_t>(n)].parent; }

private:
    struct TEntry {
        std::array<std::uint8_t, kMoveBytes> move{};
        std::int32_t parent = -1;
        std::vector<std::int32_t> occurrences;
    };

    TTreeNavigator* navigator_ = nullptr;
    std::vector<TEntry> entries_;
    std::unique_ptr<TBranchStat> stat_;
    TArray* gameList_ = nullptr;
    std::shared_ptr<TDbSubset> subset_;
};

}  // namespace vqdb

// Branch pools of a user tree: the distinct move lines that leave the
// tree's current position, up to a depth, gathered over all its ways in.
// Each line (an item) keeps its occurrences, one per place where the walk
// of a way in produced it, each a run of the tree's game list; once
// processed, the results of those games per line. The builder is driven by
// the navigator's walk of the subtree below each way in.
//
// Lines are two-byte moves (TTwoByteMove, one 16-bit word each, first byte
// low); a line of games that end where it stops carries the end marker
// (0xD0, 0) as its last entry, which does not count as a move.
//
// Branch description written for the caller (the export's struct): a new
// game of the game module with the line's moves from the pool's position
// (the caller's), the moves, and the four result-class counts of its games,
// or -1 in all four before the pool was processed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "db/core/MoveCode.h"
#include "db/core/TCodePosition.h"

struct VQGM_Game;

namespace vqdb {

class TArray;
class TDbSubset;

// The result class of a game-list entry: its top byte, 0-3 (any other
// value counts as 0).
std::uint32_t GameListResultClass(std::uint32_t entry);

// Counts of result classes over runs of the game list, one run per
// occurrence number.
class TBranchStat {
public:
    virtual ~TBranchStat() = default;

    virtual void Clear();
    // The run of `count` entries from `listStart` is occurrence `number`.
    // Runs are kept in ascending list-start order (a run starting where
    // others start goes before them), so Process reads the list forward.
    void AddOccurrence(std::int32_t number, std::int32_t listStart, std::int32_t count);
    // Counts every occurrence's games per result class; with a subset only
    // the games whose record is in it. Error 517 for a run outside the list.
    void Process(TArray& gameList, TDbSubset* subset);
    // Adds the four counters of occurrence `number` (zeros before Process).
    void AddCounts(std::int32_t number, std::uint32_t counts[4]) const;
    std::int32_t OccurrenceTotal() const { return total_; }

private:
    struct TOccurrence {
        std::int32_t number;
        std::int32_t listStart;
        std::int32_t count;
    };
    std::vector<TOccurrence> chain_;
    std::vector<std::array<std::uint32_t, 4>> counts_;
    std::int32_t total_ = 0;
};

class TBranchPoolItem {
public:
    virtual ~TBranchPoolItem() = default;

    std::vector<std::uint16_t> line;
    std::vector<std::int32_t> occurrences;
    // The stream offset of the node where the line ends.
    std::int32_t offset = -1;
    // The way in (found node) of the first occurrence.
    std::int32_t wayIn = 0;
    std::int32_t side = 0;
    // The line's length without a trailing end marker.
    std::int32_t moves = 0;
};

class TBranchPool {
public:
    TBranchPool() = default;
    virtual ~TBranchPool() = default;
    TBranchPool(const TBranchPool&) = delete;
    TBranchPool& operator=(const TBranchPool&) = delete;

    virtual void Clear();
    // An occurrence of the line (ignored when empty): joins the item of an
    // equal line, or makes a new one with the pool's side.
    void AddLine(const std::uint16_t* line, std::int32_t length, std::int32_t offset, std::int32_t listStart,
                 std::int32_t count, std::int32_t moves, std::int32_t wayIn);
    std::int32_t Finalize() { return GetItemCount(); }
    // Counts the games of every occurrence; subset null: all games.
    void ProcessStat(TDbSubset* subset);
    // A new game of item n's line (the caller's), its moves, and the counts
    // (-1 each before ProcessStat); false, nothing written, for n outside.
    bool GetBranch(std::int32_t n, VQGM_Game*& game, std::int32_t& moves, std::int32_t counts[4]);

    void SetGameList(TArray* gameList) { gameList_ = gameList; }
    // The tree the pool was built on (compared, never followed) and the
    // node offset of each of its ways in.
    void SetSource(const void* source, std::vector<std::int32_t> wayIns) {
        source_ = source;
        wayIns_ = std::move(wayIns);
    }
    const void* Source() const { return source_; }
    // The node offset of way in w; -1 for none.
    std::int32_t WayInOffset(std::int32_t w) const {
        return w >= 0 && w < static_cast<std::int32_t>(wayIns_.size()) ? wayIns_[static_cast<std::size_t>(w)]
                                                                       : -1;
    }
    void SetBoard(const std::int8_t* board);
    void SetSide(std::int32_t side) { side_ = side; }
    std::int32_t GetItemCount() const { return static_cast<std::int32_t>(items_.size()); }
    // Item n; null outside the pool.
    const TBranchPoolItem* Item(std::int32_t n) const;
    bool Processed() const { return processed_; }
    TArray* GameList() const { return gameList_; }

private:
    TBranchStat stat_;
    std::vector<std::unique_ptr<TBranchPoolItem>> items_;
    std::map<std::vector<std::uint16_t>, std::int32_t> byLine_;
    std::array<std::int8_t, 128> board_{};
    std::int32_t total_ = 0;
    TArray* gameList_ = nullptr;
    std::int32_t side_ = 0;
    const void* source_ = nullptr;
    std::vector<std::int32_t> wayIns_;
    bool processed_ = false;
};

// Builds a pool from the navigator's walks: per way in Start, then the
// moves, branch entries and exits, and the ends of lines as the walk meets
// them. The line and the stack of line lengths grow as the walk needs.
class TBranchPoolBuilder {
public:
    TBranchPoolBuilder() = default;
    virtual ~TBranchPoolBuilder() = default;
    TBranchPoolBuilder(const TBranchPoolBuilder&) = delete;
    TBranchPoolBuilder& operator=(const TBranchPoolBuilder&) = delete;

    // A new pool; room for `maximumDepth` moves reserved.
    void Init(std::int32_t maximumDepth);
    virtual void Clear();
    // The walk of way in `wayIn` from its position (piece list and side)
    // at the node offset, whose games end before game-list entry listEnd.
    void Start(const TPieceList& list, std::int32_t side, std::int32_t wayIn, std::int32_t offset,
               std::int32_t listEnd);
    // Plays the move element (3 bytes at most) into the node at the offset
    // and appends it to the line; Error 1020 for an element that is no move.
    void ApplyMove(const std::uint8_t code[3], std::int32_t offset);
    // Into a branch whose games end before game-list entry listEnd; out of
    // the innermost one.
    void EnterVariation(std::int32_t listEnd);
    void LeaveVariation();
    // The game-list end of the innermost branch (of the way in at the
    // bottom; the largest value with none).
    std::int32_t FrameEnd() const;
    // The line so far is an occurrence; then the walk leaves the branch.
    void AddBranch(std::int32_t offset, std::int32_t listStart, std::int32_t count);
    // Games end where the line stands: the line and the end marker.
    void AddGameEnd(std::int32_t offset, std::int32_t listStart, std::int32_t count);
    // The moves of the line so far.
    std::int32_t GetDepth() const { return static_cast<std::int32_t>(line_.size()); }
    // The offset of the node where the line stands.
    std::int32_t NodeOffset() const { return offsets_[line_.size()]; }

    std::int32_t FinalizePool() { return pool_->Finalize(); }
    void SetPoolGameList(TArray* gameList) { pool_->SetGameList(gameList); }
    void SetPoolBoard(const std::int8_t* board) { pool_->SetBoard(board); }
    std::unique_ptr<TBranchPool> GetPool() { return std::move(pool_); }

private:
    struct TState {
        TPieceList list;
        std::int32_t side = 0;
    };

    std::vector<TState> states_;
    std::size_t current_ = 0;
    TCodePosition position_;
    std::vector<std::uint16_t> line_;
    // offsets_[k]: the node after the first k moves of the line.
    std::vector<std::int32_t> offsets_;
    std::unique_ptr<TBranchPool> pool_;
    // Per branch entered: the line length before it and its game-list end.
    std::vector<std::int32_t> depths_;
    std::vector<std::int32_t> ends_;
    std::int32_t wayIn_ = 0;
};

}  // namespace vqdb

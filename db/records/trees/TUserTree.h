// A user tree: the handle through which a host stands on a position of a
// base's tree (or of a tree given by file name) and looks around: the ways
// in (the tree nodes that hold the position), the games through them, a
// way in as a game, and the novelty of a game. A filter subset restricts
// the ways in to those that carry at least one game of the filter; ways in
// are numbered among the visible ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/records/trees/TTreeNavigator.h"

struct VQGM_Game;

namespace vqdb {

class TArray;
class TArrayFile;
class TBaseDriver;
class TBranchPool;
class TDbSubset;
class TMovesInPool;

class TUserTree {
public:
    TUserTree();
    virtual ~TUserTree();
    TUserTree(const TUserTree&) = delete;
    TUserTree& operator=(const TUserTree&) = delete;

    // 1 opened; -1 tree files missing. The index is looked for under the
    // base's own tree name and digit, else under its alternative source.
    std::int32_t OpenFromBase(TBaseDriver& base);
    // name.td<digit> and name.ti<digit>: 1 opened; -1 a file missing (or
    // a digit other than 0-9); -2 a wrong banner.
    std::int32_t OpenStandAlone(const std::string& name, std::int32_t digit);

    // Ways in of the position; with a filter the visible ones.
    std::int32_t ToPosition(const ARBOR_Position& record);
    // The node where the game's main line ends; the visible ways in.
    std::int32_t ToPositionUseGamer(VQGM_Game* game);
    // The games of the found nodes (intersected with the filter); the found
    // count, with a filter the games left.
    std::int32_t GetSubset(TDbSubset& subset);
    // A copy of the subset (none: no filter); the found count.
    std::int32_t SetSubset(TDbSubset* subset);
    std::int32_t GetWayCount() const { return visibleCount_; }
    // Way n as a new game (the caller's); null for no such way.
    VQGM_Game* GetWayIn(std::int32_t n);
    // The position after plies moves of way n; 0 and nothing changed for
    // no such way.
    std::int32_t ExecuteWayIn(std::int32_t n, std::int32_t plies, const ARBOR_Position& record);
    // The lines leaving the position up to `depth` moves (see
    // TTreeNavigator::BuildBranchPool); the caller's pool.
    std::unique_ptr<TBranchPool> GetBranchPool(std::int32_t depth, double share);
    // The position after plies moves of branch b (below 0: its end); 0 and
    // nothing changed for b outside the pool.
    std::int32_t ExecuteBranch(const TBranchPool& pool, std::int32_t b, const ARBOR_Position& record,
                               std::int32_t plies);
    // The last moves of the visible ways in, with the filter (shared) for
    // their counts; the caller's pool.
    std::unique_ptr<TMovesInPool> GetMovesIn();
    // The position before entry i's move; 0 and nothing changed for i
    // outside the pool.
    std::int32_t ExecuteMoveIn(TMovesInPool& pool, std::int32_t i, const ARBOR_Position& record);
    // Plies of the game (record r's, or the game given) in the tree, -1 the
    // whole game, -2 no index (or no base to read the record from); the
    // subset gets the games of the last common position but record r.
    std::int32_t GetNovelty(std::int32_t r, VQGM_Game* game, TDbSubset* subset);
    bool IsFastAvail(const ARBOR_Position& record) { return navigator_.IsIndexed(record); }

    TTreeNavigator& Navigator() { return navigator_; }
    TBaseDriver* Base() const { return navigator_.base; }
    // The found node of visible way n; -1 for none.
    std::int32_t VisibleWayIndex(std::int32_t n) const;
    // The index's name and digit the tree was opened with.
    const std::string& TreeName() const { return treeName_; }
    std::int32_t TreeDigit() const { return treeDigit_; }

private:
    std::int32_t FilterWaysIn();
    // The node's games in the game list, record numbers.
    template <class F>
    void ForGames(std::int32_t listStart, std::int32_t count, F&& each);

    TTreeNavigator navigator_;
    // Shared with the moves-in pools built under it.
    std::shared_ptr<TDbSubset> filter_;
    std::vector<std::uint8_t> visible_;
    std::int32_t visibleCount_ = 0;
    std::unique_ptr<TArrayFile> data_;
    std::unique_ptr<TArray> list_;
    std::string treeName_;
    std::int32_t treeDigit_ = 0;
};

}  // namespace vqdb

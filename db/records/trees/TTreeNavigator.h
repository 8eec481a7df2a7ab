// The navigator of a user tree: stands on one position of a base's tree and
// keeps the tree nodes that hold it (its ways in), each with its stream
// offset and its run of the game list, and in step with them the position
// reached at each node. Positions are looked up in the tree's position index
// when one is open; where the index does not hold a position (a user index
// keeps only positions met at two or more nodes) the tree is walked with an
// exact-position criterion, or down a game's moves.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/DTControl.h"
#include "db/records/trees/TPositionPath.h"
#include "db/records/trees/TTreeStream.h"

struct VQGM_Game;

namespace vqdb {

class TArray;
class TArrayFile;
class TBaseDriver;
class TBranchPool;
class TDbChessFieldCrit;
class TNoveltyWalker;

class TTreeNavigator {
public:
    struct TFoundNode {
        std::int32_t offset = 0;
        std::int32_t listStart = 0;
        std::int32_t gameCount = 0;
        bool operator==(const TFoundNode&) const = default;
    };

    TTreeNavigator();
    virtual ~TTreeNavigator();
    TTreeNavigator(const TTreeNavigator&) = delete;
    TTreeNavigator& operator=(const TTreeNavigator&) = delete;

    // The tree data file (1-byte records) and the game list (4-byte
    // records) are not owned and must outlive the navigator; the index is
    // name.fe/.fh + digit, else .ue/.uh. False when the data's banner is
    // wrong.
    bool Open(TArrayFile& data, TArray* gameList, const std::string& name, std::int32_t digit);
    bool IsIndexOpen() const { return indexOpen_; }
    bool IsFullIndex() const { return indexOpen_ && index_.IsFullIndex(); }

    // The nodes of the position (bit 15 of the side word: for both sides to
    // move, White to move first); keepPath fills the position path.
    std::int32_t FindPosition(const ARBOR_Position& record, bool keepPath);
    // The node where the coded main line ends (its position from the
    // index, when held there).
    std::int32_t FollowGame(const std::uint8_t* bytes, std::int32_t length);
    bool IsIndexed(const ARBOR_Position& record);
    // With the index open: the position after the first plies moves of way
    // in i (the index's nodes when it holds the record). 0 and nothing
    // changed for i outside the found nodes.
    std::int32_t ExecuteWayIn(std::int32_t i, std::int32_t plies, const ARBOR_Position& record);
    // Walks from the root towards the target node and stops plies moves
    // past node f (at the target at the latest); f becomes that node.
    void WalkBranch(TFoundNode& f, std::int32_t target, std::int32_t plies);
    // The lines that leave the found nodes, each cut after `depth` moves,
    // where games end, and (share above 0) at the parent of a node holding
    // fewer than that share of its way in's games. Depth below 1: an empty
    // pool; a share that is negative or not finite counts as 0.
    std::unique_ptr<TBranchPool> BuildBranchPool(std::int32_t depth, double share);
    // With the index open: the record's nodes from the index, or else the
    // node after plies moves of branch b of the pool (the line's end for
    // plies below 0); keepPath reads the node's position. 0 and nothing
    // changed for b outside the pool or a pool of another tree.
    std::int32_t ExecuteBranch(const TBranchPool& pool, std::int32_t b, const ARBOR_Position& record,
                               bool keepPath, std::int32_t plies);
    // Node -1: the record's nodes by search; otherwise that one node.
    std::int32_t GoToNodeOrPosition(std::int32_t node, const ARBOR_Position& record);
    // The last move into found node i as a 20-byte move record (the move
    // item, castling and en passant before the move at 18 and 19), with the
    // node's games; the offset of the node the move starts from. -2 for i
    // outside the found nodes, -1 for the root.
    std::int32_t GetMoveIn(std::int32_t i, std::uint8_t record[20], std::int32_t& count, std::int32_t& start);
    // The moves from the root to found node i as a new game of the game
    // module (the caller's); null for i outside the found nodes.
    VQGM_Game* MakeWayInGame(std::int32_t i);
    // Runs a novelty walker over the main line; r is the game's record
    // number (-1 none).
    std::unique_ptr<TNoveltyWalker> FindNovelty(const std::uint8_t* bytes, std::int32_t length,
                                                std::int32_t r);
    // The first game-list index of record r, -1 when none.
    std::int32_t FindListIndex(std::int32_t r);

    std::int32_t GetFoundCount() const { return static_cast<std::int32_t>(found_.size()); }
    const TFoundNode& Found(std::int32_t i) const { return found_.at(static_cast<std::size_t>(i)); }
    std::int32_t GetGameCount(std::int32_t i) const { return Found(i).gameCount; }
    std::int32_t GetListStart(std::int32_t i) const { return Found(i).listStart; }
    const TPositionPath& Path() const { return path_; }
    const std::int8_t* PositionBoard() const { return board_.data(); }
    TArray* GameList() const { return gameList_; }
    // Reads of the tree stream's criterion walks since the open (tests).
    std::int64_t WalkSteps() const { return walkSteps_; }

    // The base the user tree was opened on; none for a stand-alone tree.
    TBaseDriver* base = nullptr;

private:
    void ReplayToNode(TFoundNode& node);
    void FromIndex(std::int32_t n, bool keepPath);
    // The nodes of the position for one side to move, appended; stops at
    // the first when stopAtFirst.
    void CriterionWalk(const ARBOR_Position& record, bool stopAtFirst);

    bool indexOpen_ = false;
    std::vector<TFoundNode> found_;
    std::unique_ptr<TDbChessFieldCrit> criterion_;
    DTControl index_;
    TTreeStream stream_;
    std::array<std::int8_t, 128> board_{};
    TPositionPath path_;
    TArray* gameList_ = nullptr;
    std::int64_t walkSteps_ = 0;
};

}  // namespace vqdb

// The search of a base's own tree data (".td", laid out in
// db/records/trees/BaseTree.cpp) for the nodes whose position satisfies a
// chess criterion: one forward walk through a TTreeReadWindow that replays
// every line into the criterion's matching state and keeps, per found node,
// its stream offset (where its items start), the first game-list index of
// its games and their number (a node's games are one run of the game list),
// and on request its position.
//
// Run flags: 1 stop at the first found node; 4 leave a found node's subtree
// unsearched; 8 keep each found node's position. Subtrees whose pawn
// structure can no longer reach the target are skipped by their stored
// offset. A position is tested only after a move, or a return from a
// skipped branch, changed it.
//
// The data is checked as it is read: the frame bound against the file
// (every open branch takes one slot of it), each skip offset after its 231,
// inside the enclosing branch and before the end of the file, each game
// count inside the enclosing branch's games, line ends inside the game
// list, each 232 exactly where its 231 said, the stream ending outside any
// branch, every move against the walk position; a node found at the root's
// level takes the rest of the game list, which must hold exactly the lines
// the stream has left. What does not fit is
// TBException (1020) with detail 0 (a close without an open branch), 1
// (anything else) or 2 (the banner).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/records/chess/TCodeBoard.h"
#include "db/records/trees/TPositionPath.h"
#include "db/records/trees/TTreeStream.h"

namespace vqdb {

class TArrayFile;
class TDbChessFieldCrit;
class TPosMatch;

// A growable list of 32-bit values; At checks the index (Error 12).
class TIntList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(values_.size()); }
    std::int32_t At(std::int32_t n) const;
    void Append(std::int32_t value) { values_.push_back(value); }
    void Clear() { values_.clear(); }

private:
    std::vector<std::int32_t> values_;
};

class TTreeSearch {
public:
    static constexpr std::int32_t kStopAtFirst = 1;
    static constexpr std::int32_t kSkipBelowFound = 4;
    static constexpr std::int32_t kKeepPositions = 8;
    static constexpr std::int32_t kDataStart = 132;

    explicit TTreeSearch(std::int32_t windowBytes = TTreeReadWindow::kWindowBytes);
    virtual ~TTreeSearch();
    TTreeSearch(const TTreeSearch&) = delete;
    TTreeSearch& operator=(const TTreeSearch&) = delete;

    // The file (1-byte records) is not owned and must outlive the search;
    // totalGames is the game list's entry count. TBException for a wrong
    // banner or a frame bound the file cannot hold.
    bool OpenTree(TArrayFile& data, std::int32_t totalGames);
    // The criterion must be prepared and outlive the search.
    void SetCriterion(const TDbChessFieldCrit& criterion);
    // The number of found nodes. May throw TBException; the lists then hold
    // what was found before.
    std::int32_t Run(std::int32_t flags);

    std::int32_t GetFoundCount() const { return offsets_.Count(); }
    std::int32_t GetFoundOffset(std::int32_t n) const { return offsets_.At(n); }
    std::int32_t GetFoundListStart(std::int32_t n) const { return listStarts_.At(n); }
    std::int32_t GetFoundGameCount(std::int32_t n) const { return gameCounts_.At(n); }
    // The position of found node n (run with flag 8); null past the end.
    const TPositionPath::TNode* GetFoundPath(std::int32_t n) const { return path_.NodeAt(n); }
    const TPositionPath& FoundPath() const { return path_; }
    std::int32_t GamesFound() const { return gamesFound_; }
    std::int32_t TotalGames() const { return totalGames_; }

protected:
    // Nonzero stops the walk.
    virtual int ProgressTick();
    [[noreturn]] static void Damaged(int detail = 1);

    TTreeReadWindow window_;
    std::int32_t depthValue_ = 0;
    std::int32_t totalGames_ = 0;
    std::int32_t currentGame_ = 0;
    std::int32_t gamesFound_ = 0;

private:
    void Found(std::int32_t flags);
    // The lines of the root's items from the current offset to the end of
    // the stream (line ends, and the counts of wrapped branches skipped by
    // their offsets); the offset stays.
    std::int64_t RootLinesFromHere();
    // Leaves the innermost branch by its skip offset.
    void SkipBranch();
    void OpenBranch();
    void CloseBranch();
    void PlayMoveCode(std::uint8_t code);
    std::uint8_t NeedCode();

    std::unique_ptr<TPosMatch> match_;
    TCodeBoard board_;
    TIntList offsets_, listStarts_, gameCounts_;
    TPositionPath path_;
    bool open_ = false;
    std::uint8_t changed_ = 0;
    std::uint8_t stop_ = 0;
    std::int32_t depth_ = 0;
    std::vector<std::int64_t> skipStack_;
    std::vector<std::int32_t> gameStack_;
};

}  // namespace vqdb

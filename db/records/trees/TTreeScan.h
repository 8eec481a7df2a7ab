// The tree scan: walks the coded move stream of a base's own tree data
// (".td") depth first through a 50,000-byte window, replays every line into
// the matching state of a chess criterion, leaves whole branches in one
// seek once the criterion can no longer be met below them, and hands out
// the game-list ranges whose games pass through a matching position.
//
// The tree data is checked as it is read: the line bound against the data
// length, lines against the bound, branch records against the file and the
// enclosing branch, game counts against the game list. A tree that fails
// is TBException (Error 1020); a code the stream must not hold is Error
// 812 and a branch end without a branch Error 808.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/records/chess/TCodeBoard.h"

namespace vqdb {

class TArray;
class TDbChessFieldCrit;
class TPosMatch;

class TTreeScan {
public:
    static constexpr std::int32_t kWindowBytes = 50000;
    // Offset of the line bound in the data file; the stream follows it.
    static constexpr std::int32_t kHeaderBytes = 128;

    // The criterion must be prepared and outlive the scan; the array (1-byte
    // records) is positioned at the line bound, after the 128-byte header.
    // Progress mode nonzero: tree progress, else the ordinary progress with
    // the total, whose cancel ends the scan. A smaller window (tests) moves
    // the window's edges through the codes and branch records.
    TTreeScan(const TDbChessFieldCrit& criterion, TArray& treeData, std::int32_t totalGames,
              std::int32_t progressMode, std::int32_t windowBytes = kWindowBytes);
    ~TTreeScan();
    TTreeScan(const TTreeScan&) = delete;
    TTreeScan& operator=(const TTreeScan&) = delete;

    // The next run of games through a matching position: the index of its
    // first game in the game list and the number of games; 0 at the end of
    // the data or on cancel.
    int FindNext(std::int32_t& first, std::int32_t& count);
    void ReadWindowAt(std::int64_t offset);

    // Of the last run: the line's codes; whether the matching position ends
    // the line; the line's length up to and including the move played from
    // the matching position (the whole line when none).
    const std::uint8_t* Line() const { return line_.data(); }
    bool EndsAtMatch() const { return endsAtMatch_ != 0; }
    std::int32_t ContinuationLength() const { return continuationLength_; }
    // Games handed out so far; games passed in the list.
    std::int32_t Hits() const { return hits_; }
    std::int32_t GameCounter() const { return gameCounter_; }

private:
    struct TFrame {
        std::int32_t lineLength;
        std::int32_t depth;
        std::int32_t matchDepth;
        std::int64_t branchEnd;
        std::int32_t gamesAfter;
    };

    [[noreturn]] static void Damaged();
    // Next stored byte and its file offset; false at the end of the data.
    bool NextStored(std::uint8_t& stored, std::int64_t& offset);
    bool NextCode(std::uint8_t& code);
    std::uint32_t NextRaw32();
    void Refill(std::int64_t offset);
    void NoteEnd();
    void PlayElement(const std::uint8_t* element, std::size_t size);
    void RestoreFrame(const TFrame& frame);

    const TDbChessFieldCrit& crit_;
    TArray& data_;
    std::int64_t fileLength_ = 0;
    std::vector<std::uint8_t> line_;
    std::int32_t bound_ = 0;
    std::int32_t lineLength_ = 0;
    // Where the move at each depth starts in the line.
    std::vector<std::int32_t> moveOffsets_;
    std::int32_t depth_ = 0;
    std::vector<std::uint8_t> window_;
    std::int32_t windowBytes_;
    // File offset of window_[0]; fill; cursor.
    std::int64_t windowStart_ = 0;
    std::int32_t fill_ = 0;
    std::int32_t cursor_ = 0;
    std::int32_t end_ = 0;
    std::int32_t totalGames_;
    std::int32_t progressMode_;
    std::int32_t gameCounter_ = 0;
    std::int32_t matchDepth_ = -1;
    std::vector<TFrame> frames_;
    std::unique_ptr<TPosMatch> match_;
    TCodeBoard image_;
    std::int32_t hits_ = 0;
    std::int32_t endsAtMatch_ = 0;
    std::int32_t continuationLength_ = 0;
};

}  // namespace vqdb

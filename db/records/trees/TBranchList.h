// Branch lists: what a base's own tree tells about one position. The nodes
// that hold it (every way the games reached it), the games through them,
// the moves out with the results of the games after each, the moves in,
// and the lines as games of the game module. Counts honour an optional
// filter subset of records.
//
// Records written into caller memory (36 bytes, little-endian): byte 0 1;
// byte 1 the piece type (the king for castling, the new piece for a
// promotion); bytes 2-3 source and target (0x88); moves in only: bytes 4-7
// the target square's content before the move (signed piece type as an
// unsigned byte, 129 for long castling, promotion and en passant); bytes
// 8-19 (and 4-7 of moves out) not written; bytes 20-35 the games per result
// class 0-3. Games that end at the position are the move 0, 255, 255.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/records/chess/TBoardMoveDecoder.h"
#include "db/records/trees/TBranchWalker.h"

struct VQGM_Game;

namespace vqdb {

class TArrayFile;
class TBaseDriver;
class TDbChessFieldCrit;
class TDbRecord;
class TDbSubset;

struct TBranchOccurrence {
    std::int32_t firstGame = -1;
    std::int32_t gameCount = -1;
    std::int32_t nodeOffset = -1;
    std::int32_t node = -1;
};

struct TBranchMoveGroup {
    std::vector<std::uint16_t> key;
    std::vector<TBranchOccurrence> occurrences;
};

class TBranchMoveList {
public:
    void Clear() { groups_.clear(); }
    // The record's key line (entries key start .. moves - 1) joins the
    // group of that line, which is made when new.
    void Add(const TWordList& record);
    std::int32_t Count() const { return static_cast<std::int32_t>(groups_.size()); }
    const TBranchMoveGroup& Group(std::int32_t n) const { return groups_[static_cast<std::size_t>(n)]; }

private:
    std::vector<TBranchMoveGroup> groups_;
};

class TBranchList {
public:
    static constexpr std::int32_t kRecordBytes = 36;

    TBranchList();
    virtual ~TBranchList();
    TBranchList(const TBranchList&) = delete;
    TBranchList& operator=(const TBranchList&) = delete;

    // The base's tree state; the list is usable only when it is 1. The
    // base must outlive the list; the filter may be null.
    std::int32_t Attach(TBaseDriver& base, TDbSubset* filter);
    // Found nodes; 0 none; -1 damaged tree data (1020 shown). The result
    // subset (may be the filter itself) receives the games through them.
    // Error 12 for a side other than 1 and 2 or a board value outside -6..6.
    std::int32_t SetPosition(const std::int8_t* board, std::int32_t side, TDbSubset* result);
    // The number of moves out.
    std::int32_t Process(std::int32_t depth, double fraction);
    // The number of moves in; -1 damaged tree data (1020 shown).
    std::int32_t CollectMovesIn();
    // Fills the 24-byte description {game, entries, four counts} with a new
    // game of the line's moves; false for n out of range.
    bool GetBranch(std::int32_t n, VQGM_Game*& game, std::int32_t& entries, std::uint32_t counts[4]);
    // A new game of the way in to passing node n; null out of range.
    VQGM_Game* SearchBack(std::int32_t n);
    void MovesOutStat(std::uint8_t* records);
    void MovesInStat(std::uint8_t* records);

    std::int32_t PassingCount() const { return static_cast<std::int32_t>(passing_.size()); }
    std::int32_t MovesOutCount() const { return movesOut_.Count(); }
    std::int32_t MovesInCount() const { return movesIn_.Count(); }

private:
    void MakeCriterion(const std::int8_t* board, std::int32_t side);
    bool PassesFilter(std::int32_t first, std::int32_t count);
    void MarkGames(TDbSubset& result);
    void Counts(const TBranchMoveGroup& group, std::uint32_t counts[4]);
    // Entry i of the game list.
    std::uint32_t Entry(std::int32_t i);
    VQGM_Game* GameOf(const std::uint16_t* moves, std::int32_t count, const std::int8_t* board, int side);

    TDbSubset* filter_ = nullptr;
    TBaseDriver* base_ = nullptr;
    TBranchWalker walker_;
    std::unique_ptr<TArrayFile> data_;
    std::unique_ptr<TArrayFile> list_;
    std::int32_t entries_ = 0;
    std::unique_ptr<TDbRecord> criterion_;
    TBranchMoveList movesOut_, movesIn_;
    std::vector<std::int32_t> passing_;
    std::vector<std::int8_t> board_;
    std::int32_t sideIndex_ = 0;
    TBoardMoveDecoder decoder_;
    bool usable_ = false;
};

}  // namespace vqdb

// Branch lists over a base's own tree.
#include "db/records/trees/TBranchList.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/trees/BaseTree.h"
#include "vq20gm.h"

namespace vqdb {
namespace {

constexpr std::int32_t kMovesMeaning = 22;

std::array<std::int8_t, 128> StartBoard() {
    std::array<std::int8_t, 128> b{};
    PieceListToBoard(InitialPieceList(), b.data());
    return b;
}

// The top byte is read as signed, so 0xFF becomes -1 and falls to class 0 like 4 and above. Entry
// 0x02000010 is record 16 with class 2; 0x05000010 is record 16 with class 0.
std::uint32_t ResultClass(std::uint32_t entry) {
    const auto c = static_cast<std::int8_t>(entry >> 24);
    return c >= 0 && c <= 3 ? static_cast<std::uint32_t>(c) : 0;
}

}  // namespace

// Groups are found by a linear search and new ones go to the back, so a group's number is the
// order in which its line was first met and stays fixed until Clear. GetBranch and the two
// statistics address groups by that number.
void TBranchMoveList::Add(const TWordList& record) {
    // The clamp keeps the range from running backwards when the key start lies past the moves; the
    // key is then empty.
    const std::int32_t from = std::min(record.keyStart, record.moves);
    const std::vector<std::uint16_t> key(record.Data() + from, record.Data() + record.moves);
    auto it =
        std::find_if(groups_.begin(), groups_.end(), [&](const TBranchMoveGroup& g) { return g.key == key; });
    if (it == groups_.end()) {
        groups_.push_back(TBranchMoveGroup{key, {}});
        it = groups_.end() - 1;
    }
    it->occurrences.push_back(
        TBranchOccurrence{record.firstGame, record.gameCount, record.nodeOffset, record.node});
}

TBranchList::TBranchList() = default;

TBranchList::~TBranchList() = default;

// Opens the two files of the base's tree and hands the data file to the walker. A tree state other
// than 1 is returned as it is, and 0 also stands for a file that could not be opened. The filter
// is kept as a pointer and read again by each later count, so it must stay alive as long as the
// list is used.
std::int32_t TBranchList::Attach(TBaseDriver& base, TDbSubset* filter) {
    // Cleared first, so that after a failed Attach SetPosition raises its error instead of
    // searching.
    usable_ = false;
    base_ = &base;
    filter_ = filter;
    const std::int32_t state = CheckBaseTree(base);
    if (state != 1) return state;
    list_.reset(OpenBaseTreeIndex(base));
    data_.reset(OpenBaseTreeData(base));
    if (!list_ || !data_) return 0;
    entries_ = std::max(list_->Count(), 0);
    walker_.OpenTree(*data_, entries_);
    usable_ = true;
    return 1;
}

// Builds the search pattern afresh for each position, and copies the board so that Process,
// GetBranch and MovesOutStat can still decode moves from it when the caller's array is gone.
void TBranchList::MakeCriterion(const std::int8_t* board, std::int32_t side) {
    TDbRecordPattern pattern;
    TFieldDesc desc;
    desc.type = kCritTypeBit + kChessField;
    desc.name = PackMeaningName(kMovesMeaning, TString());
    pattern.Add(desc);
    criterion_ = std::make_unique<TDbRecord>(pattern);
    auto& crit = static_cast<TDbChessFieldCrit&>(criterion_->GetField(0));
    BoardToCodes(board, crit.NormalPos());
    crit.SetRestInfo(1, 0, 0, 0, side, 1);
    crit.SetNVariations(0);
    crit.SetStartPos(false);
    crit.SetComments(false);
    crit.SetAnyCom(false);
    crit.Prepare();
    board_.assign(board, board + 128);
    // The caller's sides 1 and 2 become indexes 0 and 1, the form the move decoder and GameOf
    // take.
    sideIndex_ = side - 1;
    decoder_.Attach(board_.data(), sideIndex_);
}

// Reads one four-byte entry: the low 24 bits are the record number, the top byte the result class.
// An index outside the list throws; SetPosition and CollectMovesIn turn that into -1, while
// Process, GetBranch and the statistics let it pass to their caller.
std::uint32_t TBranchList::Entry(std::int32_t i) {
    if (i < 0 || i >= entries_) throw TBException();
    std::uint8_t bytes[4];
    list_->ReadAt(i, bytes, 1);
    return vqbytes::LoadLE32(bytes);
}

// One game in the filter is enough, and the search stops there. Without a filter the answer is
// true before the run is looked at, so range errors then surface only where the entries are read.
bool TBranchList::PassesFilter(std::int32_t first, std::int32_t count) {
    if (!filter_) return true;
    if (count < 1) return false;
    // Comparing with entries_ - count avoids the sum first + count, which could overflow. With 100
    // entries and a run of 10, first may be 90 at most.
    if (first < 0 || first > entries_ - count) throw TBException();
    for (std::int32_t i = first; i < first + count; ++i) {
        const auto record = static_cast<std::int32_t>(Entry(i) & 0xFFFFFF);
        if (record < filter_->MaxLength() && filter_->Item(record)) return true;
    }
    return false;
}

void TBranchList::MarkGames(TDbSubset& result) {
    // The filter's verdicts are taken before the result is cleared: the two
    // may be one subset.
    const std::unique_ptr<TDbSubset> games = TDbSubset::CreateTmp(result.MaxLength());
    // Goes over the found nodes, not passing_. Each entry is tested against the filter by itself,
    // so a node without a passing game adds nothing.
    for (std::int32_t k = 0; k < walker_.GetFoundCount(); ++k) {
        const std::int32_t first = walker_.GetFoundListStart(k), count = walker_.GetFoundGameCount(k);
        if (first < 0 || count < 0 || first > entries_ - count) throw TBException();
        for (std::int32_t i = first; i < first + count; ++i) {
            const auto record = static_cast<std::int32_t>(Entry(i) & 0xFFFFFF);
            // A record too large for the result is an error, whereas one past the filter's length
            // just fails the filter. The throw comes before CopyFrom, so the result then keeps its
            // old content.
            if (record >= games->MaxLength()) throw TBException();
            if (!filter_ || (record < filter_->MaxLength() && filter_->Item(record)))
                games->IncludeRange(record, 1);
        }
    }
    result.CopyFrom(*games);
}

// The step the others build on: it sets the board, the side and passing_, from which Process,
// CollectMovesIn and SearchBack start. The return value counts the found nodes, with or without
// passing games; PassingCount gives those that passed. The move lists are not touched here, so
// Process and CollectMovesIn must run again after a new position.
std::int32_t TBranchList::SetPosition(const std::int8_t* board, std::int32_t side, TDbSubset* result) {
    if (!usable_) FatalError(Err::BaseUnsupportedAction);
    if (side != 1 && side != 2) FatalError(Err::RamArrayBoundsViolation);
    for (int sq = 0; sq < 128; ++sq)
        if (IsBoardSquare(sq) && (board[sq] < -6 || board[sq] > 6)) FatalError(Err::RamArrayBoundsViolation);
    MakeCriterion(board, side);
    walker_.SetCriterion(static_cast<const TDbChessFieldCrit&>(criterion_->GetField(0)));
    walker_.Forget();
    passing_.clear();
    TreeProgressStart(10000);
    std::int32_t found = 0;
    try {
        found = walker_.Run(TTreeSearch::kSkipBelowFound | TTreeSearch::kKeepPositions);
        // passing_ receives walker node numbers in ascending order. With a filter it may have
        // gaps, so a position in passing_ is not itself a node number.
        for (std::int32_t k = 0; k < found; ++k)
            if (PassesFilter(walker_.GetFoundListStart(k), walker_.GetFoundGameCount(k)))
                passing_.push_back(k);
    } catch (const TBException& e) {
        TreeProgressCall(base_->RecordCount(), 0);
        e.Show();
        passing_.clear();
        return -1;
    }
    if (found > 0 && result) {
        try {
            MarkGames(*result);
        } catch (const TBException& e) {
            e.Show();
            passing_.clear();
            return -1;
        }
    }
    return found;
}

// Draws runs of games from each passing node until the walker has no more, and joins equal lines
// from different nodes in one group. If two nodes both continue with the same line, the result is
// one group with two occurrences. A run without a passing game is dropped, but the loop goes on to
// the next run.
std::int32_t TBranchList::Process(std::int32_t depth, double fraction) {
    movesOut_.Clear();
    walker_.Forget();
    // One record must serve the successive calls for a node: NextBranch sets its nodeOffset only
    // when it takes up a node, and seeks by that stored value on later calls.
    TWordList record;
    for (const std::int32_t node : passing_) {
        record.node = node;
        while (walker_.NextBranch(record, depth, fraction))
            if (record.moves > 0 && PassesFilter(record.firstGame, record.gameCount)) movesOut_.Add(record);
    }
    return movesOut_.Count();
}

// Walks from the initial position to each passing node and keeps only the last move as the key, so
// ways that differ earlier but arrive by the same move share a group. A node reached with no moves
// has no move in and is skipped.
std::int32_t TBranchList::CollectMovesIn() {
    movesIn_.Clear();
    try {
        TWordList record;
        const auto start = StartBoard();
        for (const std::int32_t node : passing_) {
            record.node = node;
            if (!walker_.WalkToNode(record) || record.moves == 0 ||
                !PassesFilter(record.firstGame, record.gameCount))
                continue;
            TBoardMoveDecoder d;
            d.SetPosition(start.data(), 0);
            std::uint8_t item[5];
            // The earlier moves are played so that the last one is decoded on the board it was
            // made on, with the target square still holding its old content.
            for (std::int32_t i = 0; i + 1 < record.moves; ++i) d.ApplyMove(MoveOf(record.At(i)), item);
            d.DecodeWithTarget(MoveOf(record.At(record.moves - 1)), item);
            // The last move is overwritten by source (low byte) and target (high byte): 0x14 and
            // 0x34 give 0x3414. The appended word holds the piece and the target's former content.
            record.At(record.moves - 1) = static_cast<std::uint16_t>(item[2] | item[3] << 8);
            record.Append(static_cast<std::uint16_t>(item[1] | item[4] << 8));
            // The key is the last two words. For a way of 5 moves, entry 4 is replaced and entry 5
            // appended, so keyStart is 4 and moves becomes 6. keyStart must be set before moves
            // changes.
            record.keyStart = record.moves - 1;
            record.moves = record.Count();
            movesIn_.Add(record);
        }
    } catch (const TBException& e) {
        e.Show();
        return -1;
    }
    return movesIn_.Count();
}

// Adds up entries over the group's runs, not distinct records. The filter is applied to each entry
// here, because PassesFilter let a whole run in for a single hit. Unfiltered top bytes 1, 1 and 7
// give counts 1, 2, 0, 0.
void TBranchList::Counts(const TBranchMoveGroup& group, std::uint32_t counts[4]) {
    std::fill(counts, counts + 4, 0u);
    for (const TBranchOccurrence& o : group.occurrences) {
        if (o.firstGame < 0 || o.gameCount < 0 || o.firstGame > entries_ - o.gameCount) throw TBException();
        for (std::int32_t i = o.firstGame; i < o.firstGame + o.gameCount; ++i) {
            const std::uint32_t e = Entry(i);
            const auto record = static_cast<std::int32_t>(e & 0xFFFFFF);
            if (filter_ && !(record < filter_->MaxLength() && filter_->Item(record))) continue;
            ++counts[ResultClass(e)];
        }
    }
}

VQGM_Game* TBranchList::GameOf(const std::uint16_t* moves, std::int32_t count, const std::int8_t* board,
                               int side) {
    return LineGame(moves, count, board, side);
}

bool TBranchList::GetBranch(std::int32_t n, VQGM_Game*& game, std::int32_t& entries,
                            std::uint32_t counts[4]) {
    if (n < 0 || n >= movesOut_.Count()) return false;
    const TBranchMoveGroup& g = movesOut_.Group(n);
    // Counts can throw, so it comes before the game is made; otherwise a new game would be left
    // without an owner.
    Counts(g, counts);
    // The length includes an end marker: a group of games that stop at the position has one entry
    // and no move.
    entries = static_cast<std::int32_t>(g.key.size());
    game = GameOf(g.key.data(), entries, board_.data(), sideIndex_);
    return true;
}

// n indexes passing_, not the walker's nodes: with passing_ holding 2 and 5, n = 1 leads to node
// 5.
VQGM_Game* TBranchList::SearchBack(std::int32_t n) {
    if (n < 0 || n >= PassingCount()) return nullptr;
    TWordList record;
    record.node = passing_[static_cast<std::size_t>(n)];
    if (!walker_.WalkToNode(record)) return nullptr;
    const auto start = StartBoard();
    return GameOf(record.Data(), record.moves, start.data(), 0);
}

// Describes only the first move of each line, so after a Process deeper than one move several
// records can show the same move. The caller's memory must hold MovesOutCount() times 36 bytes;
// record 2 starts at byte 72.
void TBranchList::MovesOutStat(std::uint8_t* records) {
    for (std::int32_t n = 0; n < movesOut_.Count(); ++n) {
        std::uint8_t* r = records + static_cast<std::ptrdiff_t>(n) * kRecordBytes;
        const TBranchMoveGroup& g = movesOut_.Group(n);
        // A new decoder for each group, so that each first move is read from the searched
        // position.
        TBoardMoveDecoder d;
        d.SetPosition(board_.data(), sideIndex_);
        d.DecodeMove(MoveOf(g.key.empty() ? 0xD0 : g.key[0]), r);
        std::uint32_t counts[4];
        Counts(g, counts);
        for (int k = 0; k < 4; ++k) vqbytes::StoreLE32(r + 20 + 4 * k, counts[k]);
    }
}

// Unpacks the two key words that CollectMovesIn made, without decoding a move again.
void TBranchList::MovesInStat(std::uint8_t* records) {
    for (std::int32_t n = 0; n < movesIn_.Count(); ++n) {
        std::uint8_t* r = records + static_cast<std::ptrdiff_t>(n) * kRecordBytes;
        const TBranchMoveGroup& g = movesIn_.Group(n);
        if (g.key.size() < 2) continue;
        r[0] = 1;
        r[2] = static_cast<std::uint8_t>(g.key[0] & 0xFF);
        r[3] = static_cast<std::uint8_t>(g.key[0] >> 8);
        // A second word of 0x8106 gives byte 1 the value 6 and bytes 4-7 the values 129, 0, 0, 0.
        r[1] = static_cast<std::uint8_t>(g.key[1] & 0xFF);
        vqbytes::StoreLE32(r + 4, static_cast<std::uint32_t>(g.key[1] >> 8));
        std::uint32_t counts[4];
        Counts(g, counts);
        for (int k = 0; k < 4; ++k) vqbytes::StoreLE32(r + 20 + 4 * k, counts[k]);
    }
}

}  // namespace vqdb

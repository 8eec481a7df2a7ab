// Branch pools, their statistic and their builder.
#include "db/records/trees/TBranchPool.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/TArray.h"
#include "db/records/chess/TBoardMoveDecoder.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/TBranchWalker.h"

namespace vqdb {
namespace {

// Counted in entries of four bytes, so the read buffer takes 16384 bytes.
constexpr std::int32_t kListChunk = 4096;
constexpr std::uint16_t kEndMarker = 0xD0;

}  // namespace

// The signed reading sends top bytes from 0x80 up below zero, and so to class 0.
std::uint32_t GameListResultClass(std::uint32_t entry) {
    const auto c = static_cast<std::int8_t>(entry >> 24);
    return c >= 0 && c <= 3 ? static_cast<std::uint32_t>(c) : 0;
}

void TBranchStat::Clear() {
    chain_.clear();
    counts_.clear();
    total_ = 0;
}

void TBranchStat::AddOccurrence(std::int32_t number, std::int32_t listStart, std::int32_t count) {
    const auto at = std::lower_bound(chain_.begin(), chain_.end(), listStart,
                                     [](const TOccurrence& o, std::int32_t s) { return o.listStart < s; });
    chain_.insert(at, TOccurrence{number, listStart, count});
    ++total_;
}

// Replaces all earlier counts, so it can be run again with another subset.
void TBranchStat::Process(TArray& gameList, TDbSubset* subset) {
    // The chain is sorted by list start, not by number, so the highest number has to be searched
    // for. An empty chain leaves -1 and therefore a table of size 0.
    std::int32_t highest = -1;
    for (const TOccurrence& o : chain_) highest = std::max(highest, o.number);
    counts_.assign(static_cast<std::size_t>(highest + 1), {0, 0, 0, 0});
    const std::int32_t entries = gameList.Count();
    const std::int32_t size = subset ? subset->MaxLength() : 0;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kListChunk) * 4);
    for (const TOccurrence& o : chain_) {
        if (o.listStart < 0 || o.count < 0 || o.listStart > entries - o.count)
            FatalError(Err::ArrayBoundsViolation);
        std::array<std::uint32_t, 4>& counts = counts_[static_cast<std::size_t>(o.number)];
        for (std::int32_t done = 0; done < o.count;) {
            // Long runs are read in pieces: 10000 entries take reads of 4096, 4096 and 1808.
            const std::int32_t n = std::min(o.count - done, kListChunk);
            gameList.Read(o.listStart + done, chunk.data(), static_cast<std::uint32_t>(n));
            for (std::int32_t i = 0; i < n; ++i) {
                const std::uint32_t e = vqbytes::LoadLE32(chunk.data() + 4 * i);
                const auto record = static_cast<std::int32_t>(e & 0xFFFFFF);
                if (subset && (record >= size || subset->Item(record) == 0)) continue;
                ++counts[GameListResultClass(e)];
            }
            done += n;
        }
    }
}

// Adds to the caller's counters instead of setting them, so that GetBranch can sum several
// occurrences; the caller must zero them first. A number without a counter adds nothing.
void TBranchStat::AddCounts(std::int32_t number, std::uint32_t counts[4]) const {
    if (number < 0 || number >= static_cast<std::int32_t>(counts_.size())) return;
    for (std::size_t k = 0; k < 4; ++k) counts[k] += counts_[static_cast<std::size_t>(number)][k];
}

void TBranchPool::Clear() {
    stat_.Clear();
    items_.clear();
    byLine_.clear();
    total_ = 0;
    processed_ = false;
}

// Occurrence numbers run over the whole pool and tie an item to its counters in stat_. Adding
// lines A, B, A makes items 0 and 1, with occurrences 0 and 2 for A and 1 for B. Offset, side,
// moves and way in are those of the line's first occurrence; later ones add only their number.
void TBranchPool::AddLine(const std::uint16_t* line, std::int32_t length, std::int32_t offset,
                          std::int32_t listStart, std::int32_t count, std::int32_t moves,
                          std::int32_t wayIn) {
    if (length <= 0) return;
    std::vector<std::uint16_t> key(line, line + length);
    // The value offered is the index the new item will take, so the map and items_ agree only if
    // each added key is followed by exactly one push_back. An equal line keeps its old index.
    auto [at, added] = byLine_.try_emplace(std::move(key), GetItemCount());
    if (added) {
        auto item = std::make_unique<TBranchPoolItem>();
        item->line = at->first;
        item->offset = offset;
        item->side = side_;
        item->moves = moves;
        item->wayIn = wayIn;
        items_.push_back(std::move(item));
    }
    stat_.AddOccurrence(total_, listStart, count);
    items_[static_cast<std::size_t>(at->second)]->occurrences.push_back(total_);
    ++total_;
}

// Needs the game list from SetGameList, and belongs after the last AddLine: occurrences added
// later add zeros until it is run again.
void TBranchPool::ProcessStat(TDbSubset* subset) {
    if (!gameList_) FatalError(Err::ArrayCreationOfArrayFromNull);
    stat_.Process(*gameList_, subset);
    processed_ = true;
}

void TBranchPool::SetBoard(const std::int8_t* board) {
    std::memcpy(board_.data(), board, board_.size());
}

const TBranchPoolItem* TBranchPool::Item(std::int32_t n) const {
    if (n < 0 || n >= GetItemCount()) return nullptr;
    return items_[static_cast<std::size_t>(n)].get();
}

// The whole line, including an end marker, goes into the game, while moves leaves the marker out.
bool TBranchPool::GetBranch(std::int32_t n, VQGM_Game*& game, std::int32_t& moves, std::int32_t counts[4]) {
    const TBranchPoolItem* item = Item(n);
    if (!item) return false;
    std::uint32_t sums[4] = {0, 0, 0, 0};
    if (processed_)
        for (const std::int32_t o : item->occurrences) stat_.AddCounts(o, sums);
    game =
        LineGame(item->line.data(), static_cast<std::int32_t>(item->line.size()), board_.data(), item->side);
    moves = item->moves;
    for (int k = 0; k < 4; ++k) counts[k] = processed_ ? static_cast<std::int32_t>(sums[k]) : -1;
    return true;
}

// A pool already held is kept with its lines; a new one is made only at first or after Clear or
// GetPool. The depth only reserves memory, and the lower bound of 1 keeps a negative value from
// turning into a huge size.
void TBranchPoolBuilder::Init(std::int32_t maximumDepth) {
    if (!pool_) pool_ = std::make_unique<TBranchPool>();
    const auto room = static_cast<std::size_t>(std::max(maximumDepth, 1));
    line_.reserve(room);
    depths_.reserve(room);
}

void TBranchPoolBuilder::Clear() {
    pool_.reset();
    states_.clear();
    current_ = 0;
    line_.clear();
    offsets_.clear();
    depths_.clear();
    ends_.clear();
}

// Needs a pool from Init. The way in itself is the bottom frame, with line length 0. offsets_
// starts with the node of the empty line and so stays one entry longer than line_, which
// NodeOffset relies on.
void TBranchPoolBuilder::Start(const TPieceList& list, std::int32_t side, std::int32_t wayIn,
                               std::int32_t offset, std::int32_t listEnd) {
    depths_.assign(1, 0);
    ends_.assign(1, listEnd);
    line_.clear();
    offsets_.assign(1, offset);
    states_.assign(1, TState{list, side});
    current_ = 0;
    pool_->SetSide(side);
    wayIn_ = wayIn;
}

void TBranchPoolBuilder::ApplyMove(const std::uint8_t code[3], std::int32_t offset) {
    TState& state = states_[current_];
    // Attached anew for each move, because EnterVariation may reallocate states_ or make another
    // state current.
    position_.Attach(&state.list, state.side);
    TTwoByteMove move;
    if (!position_.ApplyMove(code, 3, move)) throw TBException();
    // The side, line and offset change only after the move was accepted, so an element that throws
    // leaves these three as they were.
    state.side ^= 1;
    line_.push_back(WordOf(move));
    offsets_.push_back(offset);
}

// Saves the line length and continues on a copy of the position, so leaving needs no moves taken
// back. Entered at 3 moves and left at 5, the branch cuts the line to 3 and offsets_ to 4.
void TBranchPoolBuilder::EnterVariation(std::int32_t listEnd) {
    depths_.push_back(GetDepth());
    ends_.push_back(listEnd);
    // States are kept for reuse when a branch is left; the array grows only when a new depth is
    // reached. It must grow before the copy below.
    if (states_.size() < current_ + 2) states_.resize(current_ + 2);
    states_[current_ + 1] = states_[current_];
    ++current_;
}

// Also removes the bottom frame that Start made; after that FrameEnd sets no limit, and another
// call does nothing.
void TBranchPoolBuilder::LeaveVariation() {
    if (depths_.empty()) return;
    line_.resize(static_cast<std::size_t>(std::min(depths_.back(), GetDepth())));
    offsets_.resize(line_.size() + 1);
    depths_.pop_back();
    ends_.pop_back();
    if (current_ > 0) --current_;
}

std::int32_t TBranchPoolBuilder::FrameEnd() const {
    return ends_.empty() ? std::numeric_limits<std::int32_t>::max() : ends_.back();
}

// The branch is left even if the line is empty and AddLine ignores it, which keeps the frames in
// step with the walk.
void TBranchPoolBuilder::AddBranch(std::int32_t offset, std::int32_t listStart, std::int32_t count) {
    pool_->AddLine(line_.data(), GetDepth(), offset, listStart, count, GetDepth(), wayIn_);
    LeaveVariation();
}

// The marker is added just for the call, so the walk continues with the same line and, unlike
// after AddBranch, in the same branch. A line of 2 moves is passed with length 3 and moves 2.
void TBranchPoolBuilder::AddGameEnd(std::int32_t offset, std::int32_t listStart, std::int32_t count) {
    const std::int32_t moves = GetDepth();
    line_.push_back(kEndMarker);
    pool_->AddLine(line_.data(), moves + 1, offset, listStart, count, moves, wayIn_);
    line_.pop_back();
}

}  // namespace vqdb

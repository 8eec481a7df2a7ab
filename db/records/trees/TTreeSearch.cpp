// The search of a base's own tree data.
#include "db/records/trees/TTreeSearch.h"

#include <array>
#include <cstring>
#include <string_view>

#include "base/ByteOrder.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArrayFile.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/trees/TreeFiles.h"

namespace vqdb {
namespace {

// The bytes of a move element by its first code.
std::size_t SearchMoveSize(std::uint8_t code) {
    // The size counts the code itself, so a caller reads one byte less after it. An extra byte
    // left unread would be taken for the next code.
    if (code == kCodePromotion) return 3;
    return code == kCodeEnPassant || (code >= kCodeSlotMove && code <= kCodeSlotMoveLast) ? 2 : 1;
}

}  // namespace

std::int32_t TIntList::At(std::int32_t n) const {
    if (n < 0 || n >= Count()) FatalError(Err::RamArrayBoundsViolation);
    return values_[static_cast<std::size_t>(n)];
}

TTreeSearch::TTreeSearch(std::int32_t windowBytes) : window_(windowBytes) {}

TTreeSearch::~TTreeSearch() = default;

void TTreeSearch::Damaged(int detail) {
    throw TBException(Number(Err::TreeDataCorrupted), detail);
}

// open_ falls first, so a file refused halfway leaves Run refusing too. Bytes 64 to 127 hold the
// banner, which ends at its first zero byte or fills all 64. The four little-endian bytes from 128
// are the frame bound, and the stream starts behind them at 132.
bool TTreeSearch::OpenTree(TArrayFile& data, std::int32_t totalGames) {
    open_ = false;
    if (data.Count() < 0) FatalError(Err::ArrayBoundsViolation);
    data.SetPosition(0);
    std::array<char, kDataStart> header{};
    if (data.Count() < kDataStart) Damaged(2);
    data.ReadAt(0, header.data(), kDataStart);
    if (std::string_view(header.data() + 64, strnlen(header.data() + 64, 64)) != kTreeBanner) Damaged(2);
    const auto depth = static_cast<std::int32_t>(
        vqbytes::LoadLE32(reinterpret_cast<const std::uint8_t*>(header.data()) + 128));
    // Every open branch holds at least 11 bytes, so a bound beyond the
    // file's length is damage, not a size to allocate.
    if (depth < 0 || depth > data.Count() || totalGames < 0) Damaged();
    depthValue_ = depth;
    totalGames_ = totalGames;
    window_.Bind(data);
    open_ = true;
    return true;
}

// Call this after OpenTree: both stacks get one slot per level of depthValue_, and OpenBranch
// checks its depth against depthValue_, not against their sizes. Opening another tree therefore
// calls for setting the criterion again.
void TTreeSearch::SetCriterion(const TDbChessFieldCrit& criterion) {
    match_ = std::make_unique<TPosMatch>(criterion);
    match_->Reset();
    board_.Reset();
    skipStack_.assign(static_cast<std::size_t>(depthValue_), 0);
    gameStack_.assign(static_cast<std::size_t>(depthValue_), 0);
    changed_ = 1;
}

int TTreeSearch::ProgressTick() {
    return ProgressStepValue(currentGame_, totalGames_, gamesFound_);
}

std::uint8_t TTreeSearch::NeedCode() {
    std::uint8_t code = 0;
    if (!window_.ReadCode(code)) Damaged();
    return code;
}

// Needs depth_ above 0. The cursor lands just behind the branch's 232, so CloseBranch does not see
// this branch. Its remaining games count as passed: opened at game 5 with 3 games, it leaves
// currentGame_ at 8.
void TTreeSearch::SkipBranch() {
    match_->PopState();
    board_.LeaveVariation();
    --depth_;
    window_.Seek(skipStack_[static_cast<std::size_t>(depth_)]);
    currentGame_ = gameStack_[static_cast<std::size_t>(depth_)];
}

void TTreeSearch::Found(std::int32_t flags) {
    if (flags & kStopAtFirst) stop_ = 1;
    // Offset, position and first game are taken before SkipBranch, which changes all three.
    offsets_.Append(static_cast<std::int32_t>(window_.Offset()));
    if (flags & kKeepPositions) path_.Append(board_.list, static_cast<std::uint32_t>(board_.side));
    const std::int32_t start = currentGame_;
    std::int32_t count = 0;
    if (depth_ > 0 && (flags & kSkipBelowFound)) {
        SkipBranch();
        count = currentGame_ - start;
    } else if (depth_ > 0) {
        // The node's games run to the end of its branch: with that end at 8 and the start at 6
        // there are 2.
        count = gameStack_[static_cast<std::size_t>(depth_ - 1)] - start;
        // Keeps a line end or branch opening that follows from reporting this same position again;
        // the next move sets it.
        changed_ = 0;
    } else {
        // The node's games run to the end of the game list: the list must
        // hold exactly the lines the stream has left.
        count = totalGames_ - start;
        if (RootLinesFromHere() != count) Damaged();
        // The node takes all the games left in the list, so the run ends here whatever the flags.
        stop_ = 1;
    }
    listStarts_.Append(start);
    gameCounts_.Append(count);
    gamesFound_ += count;
}

// A wrapped branch adds its stored count unread and a line end adds one: a branch of 3 games, then
// a move and a line end, make 4. The sum has 64 bits because each count may use all 32.
std::int64_t TTreeSearch::RootLinesFromHere() {
    const std::int64_t back = window_.Offset();
    std::int64_t lines = 0;
    while (window_.Offset() < window_.Total()) {
        const std::uint8_t code = NeedCode();
        if (IsMoveCode(code)) {
            for (std::size_t i = 1; i < SearchMoveSize(code); ++i) NeedCode();
        } else if (code == kCodeVariationStart) {
            std::uint32_t skip = 0, games = 0;
            if (!window_.Read32(skip) || !window_.Read32(games)) Damaged();
            // The skip must lead forward; a seek backwards could keep this loop from ending.
            if (skip <= window_.Offset() || skip > window_.Total()) Damaged();
            lines += games;
            window_.Seek(skip);
        } else if (code == kCodeEnd) {
            ++lines;
        } else {
            Damaged();
        }
    }
    window_.Seek(back);
    return lines;
}

void TTreeSearch::OpenBranch() {
    std::uint32_t skip = 0, games = 0;
    if (!window_.Read32(skip) || !window_.Read32(games)) Damaged();
    const std::int64_t limit =
        depth_ > 0 ? skipStack_[static_cast<std::size_t>(depth_ - 1)] : window_.Total();
    // currentGame_ does not pass this limit, since line ends and inner branch counts are checked
    // against it. The difference below is therefore not negative and can be compared as unsigned.
    const std::int32_t gameLimit =
        depth_ > 0 ? gameStack_[static_cast<std::size_t>(depth_ - 1)] : totalGames_;
    // A branch holds at least a move and its 232, and something follows it
    // (it is never the last item of its node).
    if (depth_ >= depthValue_ || skip < window_.Offset() + 2 || skip >= limit || skip >= window_.Total() ||
        games > static_cast<std::uint32_t>(gameLimit - currentGame_))
        Damaged();
    // Saved before the branch's first move, so that closing or skipping the branch brings back the
    // position its next sibling starts from.
    match_->PushState();
    board_.EnterVariation();
    skipStack_[static_cast<std::size_t>(depth_)] = skip;
    gameStack_[static_cast<std::size_t>(depth_)] = currentGame_ + static_cast<std::int32_t>(games);
    ++depth_;
}

void TTreeSearch::CloseBranch() {
    if (depth_ == 0) Damaged(0);
    --depth_;
    // The cursor already stands behind the 232, so offset and game index must equal what
    // OpenBranch stored. Nothing is left to set, unlike in SkipBranch.
    if (window_.Offset() != skipStack_[static_cast<std::size_t>(depth_)] ||
        currentGame_ != gameStack_[static_cast<std::size_t>(depth_)])
        Damaged();
    match_->PopState();
    board_.LeaveVariation();
}

void TTreeSearch::PlayMoveCode(std::uint8_t code) {
    std::uint8_t element[3] = {code, 0, 0};
    const std::size_t size = SearchMoveSize(code);
    for (std::size_t i = 1; i < size; ++i) element[i] = NeedCode();
    TDecodedMove m;
    // The element is decoded against the position before the move, so board_ changes only
    // afterwards. match_ and board_ must play the same moves, or the criterion would be tested on
    // another position than the one decoded from.
    if (!DecodeMoveElement(board_.list, board_.side, element, size, m)) Damaged();
    PlayMove(*match_, m.type, m.from, m.to);
    ApplyDecodedMove(board_.list, board_.side, m);
    changed_ = 1;
}

std::int32_t TTreeSearch::Run(std::int32_t flags) {
    if (!open_ || !match_) FatalError(Err::BaseUnsupportedAction);
    stop_ = 0;
    offsets_.Clear();
    listStarts_.Clear();
    gameCounts_.Clear();
    path_.Clear();
    // A run that stopped inside a branch leaves its pushed states behind; they must go before the
    // walk starts again at the root.
    match_->ClearStates();
    match_->Reset();
    board_.Reset();
    // Makes the loop test the starting position before it reads a code.
    changed_ = 1;
    window_.Seek(kDataStart);
    currentGame_ = 0;
    gamesFound_ = 0;
    depth_ = 0;
    while (window_.Offset() < window_.Total()) {
        if (ProgressTick()) stop_ = 1;
        if (!stop_) {
            if (changed_ && match_->Matches()) {
                Found(flags);
            } else if (match_->MaterialMatches()) {
                // A true result here means giving up: the walk leaves the branch, or ends when it
                // is at the root and has no branch to leave.
                if (depth_ > 0) {
                    SkipBranch();
                    changed_ = 1;
                } else {
                    stop_ = 1;
                }
            }
        }
        // An early stop returns what was found so far. depth_ may be above 0 here, so the check
        // for a cut stream does not apply.
        if (stop_) return GetFoundCount();
        if (window_.Offset() >= window_.Total()) break;
        const std::uint8_t code = NeedCode();
        if (IsMoveCode(code)) {
            PlayMoveCode(code);
        } else if (code == kCodeVariationStart) {
            OpenBranch();
        } else if (code == kCodeVariationEnd) {
            CloseBranch();
        } else if (code == kCodeEnd) {
            // The stored end is exclusive: a branch ending at 8 takes line ends for games up to
            // index 7.
            if (currentGame_ >= (depth_ > 0 ? gameStack_[static_cast<std::size_t>(depth_ - 1)] : totalGames_))
                Damaged();
            ++currentGame_;
        } else {
            Damaged();
        }
    }
    // The stream ended; inside a branch it was cut short.
    if (depth_ > 0) Damaged();
    return GetFoundCount();
}

}  // namespace vqdb

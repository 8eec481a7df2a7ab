// The walker of branch lists.
#include "db/records/trees/TBranchWalker.h"

#include <cmath>

#include "db/core/HostCallbacks.h"
#include "db/core/MoveCode.h"

namespace vqdb {
namespace {

// The bytes that follow a move code: a promotion takes three in all, en passant and the slot moves
// two, other moves one. WalkBranch's three-byte buffer depends on this limit.
std::size_t ExtraBytes(std::uint8_t code) {
    if (code == kCodePromotion) return 2;
    if (code == kCodeEnPassant || (code >= kCodeSlotMove && code <= kCodeSlotMoveLast)) return 1;
    return 0;
}

}  // namespace

int TBranchWalker::ProgressTick() {
    TreeProgressStep(currentGame_, gamesFound_);
    return 0;
}

// The games left must exceed the minimum, not just reach it: with the end at 100, the next start
// at 90 and a minimum of 10, the node is finished.
bool TBranchWalker::HasMore() const {
    return nodeEnd_ - nextStart_ > minimum_ && nextStart_ < nodeEnd_ && window_.Offset() < window_.Total();
}

// Each call reads again from the node's own offset and gives the next run of games; nextStart_
// remembers how far earlier calls came, and WalkBranch skips what lies before it.
bool TBranchWalker::NextBranch(TWordList& record, std::int32_t depth, double fraction) {
    record_ = &record;
    depth_ = depth;
    wayIn_ = false;
    if (record.node < 0 || record.node >= GetFoundCount()) return false;
    const std::int32_t start = GetFoundListStart(record.node), count = GetFoundGameCount(record.node);
    // The range is set up only when the node number changes. A second pass over the same node
    // therefore needs currentNode_ reset, as WalkToNode does.
    if (record.node != currentNode_) {
        currentNode_ = record.node;
        record.nodeOffset = GetFoundOffset(record.node);
        nextStart_ = start;
        nodeEnd_ = start + count;
        // 90 games and a fraction of 0.25 give 22, so branches are given out while more than 22
        // games remain. Fractions outside 0 to 1 set no minimum.
        minimum_ = fraction > 0 && fraction < 1 ? static_cast<std::int32_t>(std::trunc(count * fraction)) : 0;
    }
    window_.Seek(record.nodeOffset);
    if (!HasMore()) {
        depth_ = 0;
        return false;
    }
    const TPositionPath::TNode* node = GetFoundPath(record.node);
    if (!node) Damaged();
    position_.SetPosition(node->image, static_cast<int>(node->number));
    recorded_ = 0;
    subEnd_ = nodeEnd_;
    gameIndex_ = start;
    record.keyStart = 0;
    record.moves = 0;
    record.Clear();
    WalkBranch();
    depth_ = 0;
    return true;
}

// Reads from the start of the data instead of from the node, playing the moves on the initial
// position. With nextStart_ at the node's first game, branches that end before it are skipped, so
// the walk follows the one way that leads to the node.
bool TBranchWalker::WalkToNode(TWordList& record) {
    if (record.node < 0 || record.node >= GetFoundCount()) return false;
    record_ = &record;
    wayIn_ = true;
    currentNode_ = record.node;
    record.nodeOffset = GetFoundOffset(record.node);
    nextStart_ = GetFoundListStart(record.node);
    nodeEnd_ = nextStart_ + GetFoundGameCount(record.node);
    subEnd_ = TotalGames();
    minimum_ = 0;
    position_.SetPosition(InitialPieceList(), 0);
    recorded_ = 0;
    gameIndex_ = 0;
    window_.Seek(kDataStart);
    record.keyStart = 0;
    record.moves = 0;
    record.Clear();
    WalkBranch();
    // Set here because WalkBranch calls FinishBranch only for branches out of a node.
    record.firstGame = GetFoundListStart(record.node);
    record.gameCount = GetFoundGameCount(record.node);
    // The next groups start afresh at the node.
    currentNode_ = -1;
    wayIn_ = false;
    return true;
}

void TBranchWalker::AppendMove(TTwoByteMove m) {
    record_->Append(WordOf(m));
    record_->moves = record_->Count();
    ++recorded_;
}

// Follows one path through the move stream, counting games in gameIndex_ and narrowing subEnd_
// with each branch entered. A way in ends exactly at the node's offset; a branch out ends at the
// depth, or when no more than the minimum of games is left.
void TBranchWalker::WalkBranch() {
    for (;;) {
        if (wayIn_) {
            if (window_.Offset() == record_->nodeOffset) break;
            if (window_.Offset() > record_->nodeOffset) Damaged(0);
        } else if (recorded_ >= depth_ || subEnd_ - gameIndex_ <= minimum_) {
            break;
        }
        std::uint8_t code = 0;
        if (!window_.ReadCode(code)) break;
        if (IsMoveCode(code)) {
            // Taken before the move is appended, so it ends up as the index of the last move: 4
            // after five moves.
            if (wayIn_) record_->keyStart = record_->moves;
            std::uint8_t bytes[3] = {code, 0, 0};
            const std::size_t size = 1 + ExtraBytes(code);
            for (std::size_t i = 1; i < size; ++i)
                if (!window_.ReadCode(bytes[i])) Damaged();
            TTwoByteMove m;
            // At depth 1 no further move follows, so decoding is enough and the position need not
            // be updated.
            const bool ok = depth_ == 1 && !wayIn_ ? position_.DecodeMove(bytes, size, m)
                                                   : position_.ApplyMove(bytes, size, m);
            if (!ok) Damaged();
            AppendMove(m);
        } else if (code == kCodeVariationStart) {
            std::uint32_t skip = 0, games = 0;
            if (!window_.Read32(skip) || !window_.Read32(games)) Damaged();
            if (skip < window_.Offset() + 2 || skip >= window_.Total() ||
                games > static_cast<std::uint32_t>(subEnd_ - gameIndex_))
                Damaged();
            // With gameIndex_ 40 and nextStart_ 50, a branch of 10 games is jumped over and the
            // index becomes 50; one of 15 is entered and subEnd_ becomes 55.
            if (gameIndex_ + static_cast<std::int32_t>(games) <= nextStart_) {
                gameIndex_ += static_cast<std::int32_t>(games);
                window_.Seek(skip);
            } else {
                subEnd_ = gameIndex_ + static_cast<std::int32_t>(games);
            }
        } else if (code == kCodeVariationEnd) {
        } else if (code == kCodeEnd) {
            // A game that ends here and is next in turn makes a run of its own. If earlier calls
            // gave it out, or the walk is a way in, only the index moves on.
            if (gameIndex_ == nextStart_ && !wayIn_) {
                // The marker is an entry, not a move.
                record_->Append(WordOf(TTwoByteMove{0xD0, 0}));
                record_->moves = record_->Count();
                subEnd_ = gameIndex_ + 1;
                break;
            }
            if (++gameIndex_ > subEnd_) Damaged();
        } else {
            Damaged();
        }
    }
    if (!wayIn_) FinishBranch();
}

void TBranchWalker::FinishBranch() {
    // Every group holds a game at least; otherwise the walk would not move on.
    if (subEnd_ <= gameIndex_ || subEnd_ > nodeEnd_) Damaged();
    record_->gameCount = subEnd_ - gameIndex_;
    record_->firstGame = gameIndex_;
    // The next call begins where this run ends. A run from 50 to 55 gives 5 games and makes 55 the
    // next start, so its branch is then skipped.
    nextStart_ = subEnd_;
}

}  // namespace vqdb

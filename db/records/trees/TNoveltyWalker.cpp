// The novelty search of a user tree over its stream and position index.
#include "db/records/trees/TNoveltyWalker.h"

#include <algorithm>
#include <cstring>

#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TCodePosition.h"
#include "db/records/chess/TBoardMoveDecoder.h"
#include "db/records/trees/DTControl.h"
#include "db/records/trees/TTreeStream.h"

namespace vqdb {

void TNoveltyWalker::Attach(TTreeStream& stream, DTControl& index) {
    stream_ = &stream;
    index_ = &index;
}

// When the index has no hit the candidates stay as they are, so the nodes followed so far remain
// in use. A caller that wants index hits alone must clear them first, as Run does for a set-up
// position.
void TNoveltyWalker::LookUp() {
    const std::int32_t length = packer_.Pack(replayer_.GetPackedBoard());
    const std::int32_t n = index_->Search(packer_.GetKey(), length);
    if (n < 1) return;
    candidates_.clear();
    for (std::int32_t i = 0; i < n; ++i) candidates_.push_back(static_cast<std::int32_t>(index_->Item(i)));
}

// Every candidate is replayed from the start of the tree to get its own board, because tree moves
// can be decoded only against the position they are played from. Its children are then compared
// with the game's move.
bool TNoveltyWalker::FollowMove(const std::uint8_t item[4]) {
    std::vector<std::int32_t> next;
    entries_.clear();
    std::uint8_t m[3];
    for (const std::int32_t node : candidates_) {
        // The byte board of the tree replayer: a piece list keeps the
        // entries of captured pieces.
        TTreeGamer g;
        g.SetMode(0);
        g.SetStartPosition();
        stream_->Rewind();
        stream_->GoToNode(node);
        while (!(stream_->NextMove(m) & TTreeStream::kEnd)) g.ExecuteMove(m, 3);
        // Recorded for every candidate, even one that drops out below, so after a failed step the
        // entries still describe the last common position. They must be read before EndGoToNode
        // leaves the node.
        entries_.push_back({stream_->GetListStart(), stream_->GetGameCount()});
        stream_->EndGoToNode();
        TCodePosition position;
        position.SetPosition(g.GetPieceList(), g.SideToMove());
        TBoardMoveDecoder decoder;
        decoder.SetPosition(g.GetBoard(), g.SideToMove());
        std::int32_t child = -1, start = 0, count = 0;
        stream_->BeginChildren();
        while (!(stream_->NextMove(m) & TTreeStream::kEnd)) {
            TTwoByteMove two;
            if (!position.DecodeMove(m, 3, two)) continue;
            std::uint8_t childItem[4];
            decoder.DecodeMove(two, childItem);
            // Byte 0 of the item is left out; bytes 1 to 3 decide whether the moves are equal.
            if (std::memcmp(childItem + 1, item + 1, 3) != 0) continue;
            child = stream_->GetOffset();
            start = stream_->GetListStart();
            count = stream_->GetGameCount();
        }
        stream_->EndChildren();
        // A child holding one game whose list value is ownIndex_ was reached by the searched game
        // alone and counts as absent.
        if (child < 0 || (count == 1 && start == ownIndex_)) continue;
        next.push_back(child);
    }
    // Replaced after the loop, which still iterates over the old list.
    candidates_ = std::move(next);
    return !candidates_.empty();
}

// Suppose three plies are followed and no candidate has a usable child for the fourth: the result
// is 3 and the entries are the nodes after ply 3. When the whole body is found, the entries are
// the nodes before its last move.
std::int32_t TNoveltyWalker::Run(const std::uint8_t* body, std::int32_t length, std::int32_t ownIndex) {
    ownIndex_ = ownIndex;
    plies_ = 0;
    entries_.clear();
    replayer_.SetMode(TTreeGamer::kModeKey);
    replayer_.SetStartPosition();
    packer_.Open(replayer_);
    stream_->Rewind();
    candidates_.assign(1, stream_->GetOffset());
    std::int32_t offset = 0;
    while (offset < length && body[offset] != kCodeEnd) {
        const std::uint8_t* element = body + offset;
        const auto available = static_cast<std::size_t>(length - offset);
        // A set-up position is replayed without counting as a ply.
        if (*element == kCodePosition) {
            // A set-up position: only the nodes the index holds for it.
            const int size = replayer_.ExecuteMove(element, available);
            if (size <= 0) FatalError(Err::RecordIllegalChessElementType);
            offset += size;
            candidates_.clear();
            LookUp();
            if (candidates_.empty()) {
                // The position is unknown to the tree, so entries of earlier moves would not
                // belong to it.
                entries_.clear();
                return plies_;
            }
            continue;
        }
        // Done before each move, so transpositions reached by the previous move take part in this
        // step.
        LookUp();
        TCodePosition position;
        position.Attach(&replayer_.GetPieceList(), replayer_.SideToMove());
        TTwoByteMove two;
        if (!position.DecodeMove(element, available, two)) FatalError(Err::RecordIllegalChessElementType);
        TBoardMoveDecoder decoder;
        decoder.SetPosition(replayer_.GetBoard(), replayer_.SideToMove());
        std::uint8_t item[4];
        decoder.DecodeMove(two, item);
        // Tested before the move is replayed, while replayer_ still holds the position the move is
        // played from.
        if (!FollowMove(item)) return plies_;
        const int size = replayer_.ExecuteMove(element, available);
        if (size <= 0) FatalError(Err::RecordIllegalChessElementType);
        offset += size;
        ++plies_;
    }
    plies_ = -1;
    return -1;
}

}  // namespace vqdb

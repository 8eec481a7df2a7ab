// The navigator of a user tree.
#include "db/records/TTreeNavigator.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArray.h"
#include "db/core/TArrayFile.h"
#include "db/core/TCodePosition.h"
#include "db/records/FieldCatalogue.h"
#include "db/records/FieldFactory.h"
#include "db/records/SquareCodes.h"
#include "db/records/TBoardMoveDecoder.h"
#include "db/records/TCodeBoard.h"
#include "db/records/TCritGamer.h"
#include "db/records/TDbChessFieldCrit.h"
#include "db/records/TFieldDesc.h"
#include "db/records/TGamer.h"
#include "db/records/TNoveltyWalker.h"
#include "db/records/TPosMatch.h"
#include "db/records/TTreeGamer.h"
#include "vq20gm.h"

namespace vqdb {
namespace {

// Finds the nodes of a move tree that hold a position, and turns ways through the tree into
// positions or games. A search asks the index first and, where that can't settle the matter, walks
// the tree with a chess criterion. Hits go to found_ as offset, list start and game count, while
// path_ takes the piece list and side reached. All operations share the one cursor in stream_, so
// each rewinds it before its own walk and walks can't be interleaved. Open has to succeed first.
constexpr std::int32_t kMovesMeaning = 22;
constexpr std::uint16_t kBothSides = 0x8000;
constexpr std::int32_t kListChunk = 4096;

}  // namespace

TTreeNavigator::TTreeNavigator() = default;
TTreeNavigator::~TTreeNavigator() = default;

// The result depends on the tree stream alone: without an index the navigator still works, and
// searches fall back to CriterionWalk.
bool TTreeNavigator::Open(TArrayFile& data, TArray* gameList, const std::string& name, std::int32_t digit) {
    gameList_ = gameList;
    indexOpen_ = index_.Open(name, digit);
    found_.clear();
    path_.Clear();
    const std::int32_t games = gameList ? std::max(gameList->Count(), 0) : 0;
    if (!stream_.Open(data, games)) return false;
    stream_.Rewind();
    return true;
}

void TTreeNavigator::ReplayToNode(TFoundNode& node) {
    TGamer g;
    stream_.Rewind();
    stream_.GoToNode(node.offset);
    std::uint8_t m[3];
    while (!(stream_.NextMove(m) & TTreeStream::kEnd)) g.ExecuteMove(m, 3);
    // Read before EndGoToNode, while the stream still stands on the node that the replay reached.
    node.listStart = stream_.GetListStart();
    node.gameCount = stream_.GetGameCount();
    stream_.EndGoToNode();
    path_.Append(g.GetPieceList(), g.SideToMove());
}

// Appends to found_ without clearing it, so FindPosition can gather the hits of both sides.
void TTreeNavigator::FromIndex(std::int32_t n, bool keepPath) {
    for (std::int32_t i = 0; i < n; ++i) {
        TFoundNode node;
        node.offset = static_cast<std::int32_t>(index_.Item(i));
        if (keepPath)
            ReplayToNode(node);
        else
            stream_.CountToNode(node.offset, node.listStart, node.gameCount);
        found_.push_back(node);
    }
}

void TTreeNavigator::CriterionWalk(const ARBOR_Position& record, bool stopAtFirst) {
    // Built once and kept for later walks; the board, side and switches below are set anew each
    // time, with the variation and comment conditions off so that only the position decides.
    if (!criterion_) {
        TFieldDesc desc;
        desc.type = kCritTypeBit + kChessField;
        desc.name = PackMeaningName(kMovesMeaning, TString());
        auto field = CreateField(desc);
        criterion_.reset(static_cast<TDbChessFieldCrit*>(field.release()));
    }
    BoardToCodes(record.board, criterion_->NormalPos());
    for (int sq = 0; sq < 128; ++sq)
        if (sq & 0x88) criterion_->NormalPos()[sq] = 0;
    criterion_->SetRestInfo(1, 0, 0, 0, (record.side & 1) + 1, 1);
    criterion_->SetNVariations(0);
    criterion_->SetStartPos(false);
    criterion_->SetComments(false);
    criterion_->SetAnyCom(false);
    // Must come before the TPosMatch below, which requires a prepared criterion.
    criterion_->Prepare();
    TPosMatch match(*criterion_);
    match.Reset();
    TCodeBoard image;
    TCritGamer g;
    g.Setup(match, image, record.castling, record.ep);
    stream_.Rewind();
    std::uint8_t m[3];
    for (;;) {
        // On 1 the node is recorded and the walk goes on below it, as the position may recur. On 3
        // the branch is given up: Back and PopState belong together, keeping the stream and the
        // replayed position on the same level.
        const int s = g.StateMatches();
        if (s == 1) {
            found_.push_back({stream_.GetOffset(), stream_.GetListStart(), stream_.GetGameCount()});
            path_.Append(image.list, static_cast<std::uint32_t>(image.side));
            if (stopAtFirst) break;
        } else if (s == 3) {
            stream_.Back();
            g.PopState();
            if (stream_.AtEnd()) break;
        }
        const std::int32_t flags = stream_.NextMove(m);
        ++walkSteps_;
        // Pops come first, returning to the position where the new move branches off; pushes then
        // save that position before ApplyMove changes it. Another order would play later siblings
        // from the wrong position.
        for (int i = 0; i < stream_.Pops(); ++i) g.PopState();
        if (flags & TTreeStream::kEnd) break;
        for (int i = 0; i < stream_.Pushes(); ++i) g.PushState();
        g.ApplyMove(m, 3);
    }
}

std::int32_t TTreeNavigator::FindPosition(const ARBOR_Position& record, bool keepPath) {
    found_.clear();
    if (keepPath) path_.Clear();
    stream_.Rewind();
    std::memcpy(board_.data(), record.board, board_.size());
    const bool both = (record.side & kBothSides) != 0;
    // With the 0x8000 bit set the loop runs for sides 0 and 1 whatever bit 0 says; otherwise it
    // runs once, for bit 0.
    for (int side = both ? 0 : (record.side & 1); side <= (both ? 1 : (record.side & 1)); ++side) {
        ARBOR_Position one = record;
        one.side = static_cast<std::uint16_t>(side);
        if (indexOpen_) {
            const std::int32_t n = index_.SearchPos(one);
            if (n > 0) {
                FromIndex(n, keepPath);
                continue;
            }
            // A miss in a full index is final for this side. With no index at all, the walk below
            // collects every matching node instead of stopping at the first.
            if (index_.IsFullIndex()) continue;
        }
        // A user index misses positions held by one node at most.
        CriterionWalk(one, indexOpen_);
    }
    // CriterionWalk fills path_ regardless of keepPath, so the unwanted entries are dropped here.
    if (!keepPath) path_.Clear();
    return GetFoundCount();
}

bool TTreeNavigator::IsIndexed(const ARBOR_Position& record) {
    if (!indexOpen_) return false;
    ARBOR_Position copy = record;
    return index_.SearchPos(copy) > 0;
}

// Replays the game to its final position and looks that up; if the index misses, walks the tree in
// step with the game's moves. Returns the number of nodes found, 0 when the game leaves the tree.
std::int32_t TTreeNavigator::FollowGame(const std::uint8_t* bytes, std::int32_t length) {
    TTreeGamer g;
    g.SetMode(0);
    g.SetStartPosition();
    bool setUp = false;
    for (std::int32_t at = 0; at < length && bytes[at] != kCodeEnd;) {
        if (bytes[at] == kCodePosition) setUp = true;
        const int size = g.ExecuteMove(bytes + at, static_cast<std::size_t>(length - at));
        if (size <= 0) FatalError(Err::RecordIllegalChessElementType);
        at += size;
    }
    std::array<std::int8_t, 128> finalBoard{};
    std::memcpy(finalBoard.data(), g.GetBoard(), finalBoard.size());
    ARBOR_Position record{};
    record.board = finalBoard.data();
    record.side = g.SideToMove();
    record.castling = g.GetCastling();
    record.ep = g.GetEnPassant();
    // A line from a set-up position is not a way down the tree.
    if (!indexOpen_ || setUp) return FindPosition(record, true);
    const std::int32_t n = index_.SearchPos(record);
    if (n > 0) {
        found_.clear();
        path_.Clear();
        FromIndex(n, true);
        board_ = finalBoard;
        return n;
    }
    found_.clear();
    path_.Clear();
    TGamer walk;
    stream_.Rewind();
    // One entry per open branch, counting the game moves matched on the way to it. A tree move can
    // continue the game only where the top entry equals level: with level 2 and 1 on top, the move
    // hangs off an earlier node and is passed over.
    std::vector<std::int32_t> plies{0};
    std::int32_t level = 0;
    std::uint8_t m[3];
    for (std::int32_t at = 0; at < length && bytes[at] != kCodeEnd;) {
        const int size = walk.ExecuteMove(bytes + at, static_cast<std::size_t>(length - at));
        const std::uint8_t* move = bytes + at;
        at += size;
        for (;;) {
            m[0] = m[1] = m[2] = 255;
            const std::int32_t flags = stream_.NextMove(m);
            for (int i = 0; i < stream_.Pops(); ++i)
                if (plies.size() > 1) plies.pop_back();
            if (flags & TTreeStream::kEnd) return 0;
            for (int i = 0; i < stream_.Pushes(); ++i) plies.push_back(plies.back());
            // Relies on siblings coming in rising order of their first byte: if the game has 40
            // and the tree is already at 57, no later sibling can fit.
            if (move[0] < m[0]) return 0;
            if (std::memcmp(move, m, static_cast<std::size_t>(size)) == 0 && plies.back() == level) break;
            stream_.Back();
            if (plies.size() > 1) plies.pop_back();
            if (stream_.AtEnd()) return 0;
        }
        ++plies.back();
        ++level;
    }
    found_.push_back({stream_.GetOffset(), stream_.GetListStart(), stream_.GetGameCount()});
    path_.Append(walk.GetPieceList(), walk.SideToMove());
    board_ = finalBoard;
    return 1;
}

// Replays the way to target, but counts only moves whose offset lies beyond the one passed in f.
// After `plies` of them, or at the end of the way, f is overwritten with the node reached.
void TTreeNavigator::WalkBranch(TFoundNode& f, std::int32_t target, std::int32_t plies) {
    TGamer g;
    stream_.Rewind();
    stream_.GoToNode(target);
    std::uint8_t m[3];
    for (std::int32_t count = 0; count < plies;) {
        if (stream_.NextMove(m) & TTreeStream::kEnd) break;
        g.ExecuteMove(m, 3);
        if (stream_.GetOffset() > f.offset) ++count;
    }
    f = {stream_.GetOffset(), stream_.GetListStart(), stream_.GetGameCount()};
    stream_.EndGoToNode();
    path_.Append(g.GetPieceList(), g.SideToMove());
}

std::int32_t TTreeNavigator::ExecuteWayIn(std::int32_t i, std::int32_t plies, const ARBOR_Position& record) {
    if (!indexOpen_ || i < 0 || i >= GetFoundCount()) return 0;
    // Fetched before found_ is cleared, because i refers to the old hits.
    const std::int32_t target = found_[static_cast<std::size_t>(i)].offset;
    path_.Clear();
    std::memcpy(board_.data(), record.board, board_.size());
    ARBOR_Position copy = record;
    found_.clear();
    const std::int32_t n = index_.SearchPos(copy);
    if (n > 0) {
        FromIndex(n, true);
        return n;
    }
    stream_.Rewind();
    TFoundNode node{stream_.GetOffset(), 0, 0};
    WalkBranch(node, target, plies);
    found_.push_back(node);
    return 1;
}

VQGM_Game* TTreeNavigator::MakeWayInGame(std::int32_t i) {
    if (i < 0 || i >= GetFoundCount()) return nullptr;
    VQGM_Game* game = GameCreate();
    if (!game) FatalError(Err::RamIllegalPointer);
    stream_.Rewind();
    stream_.GoToNode(found_[static_cast<std::size_t>(i)].offset);
    TCodePosition position;
    // Two decoders run in step from the initial position: this one turns tree bytes into a
    // two-byte move, the board decoder turns that into piece and squares. Both must see every
    // move.
    position.SetPosition(InitialPieceList(), 0);
    std::int8_t board[128];
    PieceListToBoard(InitialPieceList(), board);
    TBoardMoveDecoder decoder;
    decoder.Attach(board, 0);
    std::uint8_t m[3];
    while (!(stream_.NextMove(m) & TTreeStream::kEnd)) {
        TTwoByteMove two;
        if (!position.ApplyMove(m, 3, two)) break;
        std::uint8_t item[4];
        decoder.ApplyMove(two, item);
        VQGM_Element e{};
        e.kind = VQGM_MOVE;
        e.piece = item[1];
        e.from = item[2];
        e.to = item[3];
        GameAppendElement(game, &e);
    }
    stream_.EndGoToNode();
    GameFinish(game);
    return game;
}

std::unique_ptr<TNoveltyWalker> TTreeNavigator::FindNovelty(const std::uint8_t* bytes, std::int32_t length,
                                                            std::int32_t r) {
    // A negative r is passed on as it is; a game missing from the list becomes -1.
    const std::int32_t own = r >= 0 ? FindListIndex(r) : r;
    auto walker = std::make_unique<TNoveltyWalker>();
    walker->Attach(stream_, index_);
    walker->Run(bytes, length, own);
    return walker;
}

// Scans the list in chunks for the first entry whose low 24 bits equal r; the top byte is ignored,
// so 0x05000012 matches r = 18.
std::int32_t TTreeNavigator::FindListIndex(std::int32_t r) {
    if (!gameList_) return -1;
    const std::int32_t n = gameList_->Count();
    if (n < 0) FatalError(Err::ArrayBoundsViolation);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kListChunk) * 4);
    for (std::int32_t done = 0; done < n;) {
        const std::int32_t k = std::min(n - done, kListChunk);
        gameList_->Read(done, chunk.data(), static_cast<std::uint32_t>(k));
        for (std::int32_t i = 0; i < k; ++i)
            if (static_cast<std::int32_t>(vqbytes::LoadLE32(chunk.data() + 4 * i) & 0xFFFFFF) == r)
                return done + i;
        done += k;
    }
    return -1;
}

}  // namespace vqdb

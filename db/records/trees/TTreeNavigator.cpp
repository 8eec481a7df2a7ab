// The navigator of a user tree.
#include "db/records/trees/TTreeNavigator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArray.h"
#include "db/core/TArrayFile.h"
#include "db/core/TCodePosition.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TBoardMoveDecoder.h"
#include "db/records/chess/TCodeBoard.h"
#include "db/records/chess/TCritGamer.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/chess/TGamer.h"
#include "db/records/chess/TPosMatch.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/trees/TBranchPool.h"
#include "db/records/trees/TNoveltyWalker.h"
#include "db/records/trees/TTreeGamer.h"
#include "vq20gm.h"

namespace vqdb {
namespace {

constexpr std::int32_t kMovesMeaning = 22;
// Set in the record's side, this bit asks FindPosition for the position with either side to move.
constexpr std::uint16_t kBothSides = 0x8000;
constexpr std::int32_t kListChunk = 4096;

}  // namespace

TTreeNavigator::TTreeNavigator() = default;
TTreeNavigator::~TTreeNavigator() = default;

// A missing index is no failure: indexOpen_ then sends searches through the tree itself, and the
// result depends on the stream alone. The game list is kept as a pointer and must stay alive for
// later calls.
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

// After GoToNode the stream gives only the moves on the way to the node and then the end flag. The
// list range is read while the stream still stands there, before EndGoToNode.
void TTreeNavigator::ReplayToNode(TFoundNode& node) {
    TGamer g;
    stream_.Rewind();
    stream_.GoToNode(node.offset);
    std::uint8_t m[3];
    while (!(stream_.NextMove(m) & TTreeStream::kEnd)) g.ExecuteMove(m, 3);
    node.listStart = stream_.GetListStart();
    node.gameCount = stream_.GetGameCount();
    stream_.EndGoToNode();
    path_.Append(g.GetPieceList(), g.SideToMove());
}

// With the path kept, entry i of path_ belongs to entry i of found_, and BuildBranchPool relies on
// that. Without it the moves need not be replayed, and only the list range is fetched.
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

// The position becomes a search criterion, and the whole tree is walked against it. This serves
// searches that the index cannot settle.
void TTreeNavigator::CriterionWalk(const ARBOR_Position& record, bool stopAtFirst) {
    if (!criterion_) {
        TFieldDesc desc;
        desc.type = kCritTypeBit + kChessField;
        desc.name = PackMeaningName(kMovesMeaning, TString());
        auto field = CreateField(desc);
        criterion_.reset(static_cast<TDbChessFieldCrit*>(field.release()));
    }
    BoardToCodes(record.board, criterion_->NormalPos());
    // Indexes with a bit of 0x88 set lie off the board; their codes are cleared so that only the
    // 64 real squares take part.
    for (int sq = 0; sq < 128; ++sq)
        if (sq & 0x88) criterion_->NormalPos()[sq] = 0;
    criterion_->SetRestInfo(1, 0, 0, 0, (record.side & 1) + 1, 1);
    criterion_->SetNVariations(0);
    criterion_->SetStartPos(false);
    criterion_->SetComments(false);
    criterion_->SetAnyCom(false);
    criterion_->Prepare();
    TPosMatch match(*criterion_);
    match.Reset();
    TCodeBoard image;
    TCritGamer g;
    g.Setup(match, image, record.castling, record.ep);
    stream_.Rewind();
    std::uint8_t m[3];
    for (;;) {
        const int s = g.StateMatches();
        // A state of 1 is a hit. A state of 3 gives up the branch: the stream and the gamer must
        // both step back, or the next move would be played on the wrong position.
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
        // The stream may leave several branches in one step. The gamer drops as many states before
        // the move is played, and saves the current one for each new branch.
        for (int i = 0; i < stream_.Pops(); ++i) g.PopState();
        if (flags & TTreeStream::kEnd) break;
        for (int i = 0; i < stream_.Pushes(); ++i) g.PushState();
        g.ApplyMove(m, 3);
    }
}

// Each side is settled by the cheapest means that is certain: an index hit gives the nodes, a miss
// in a full index means there are none, and otherwise the tree is walked. After a miss in a user
// index the walk stops at the first hit. A side of 0x8001 searches White, then Black.
std::int32_t TTreeNavigator::FindPosition(const ARBOR_Position& record, bool keepPath) {
    found_.clear();
    if (keepPath) path_.Clear();
    stream_.Rewind();
    std::memcpy(board_.data(), record.board, board_.size());
    const bool both = (record.side & kBothSides) != 0;
    for (int side = both ? 0 : (record.side & 1); side <= (both ? 1 : (record.side & 1)); ++side) {
        ARBOR_Position one = record;
        // The index and the walk get a plain 0 or 1, without the bit for both sides.
        one.side = static_cast<std::uint16_t>(side);
        if (indexOpen_) {
            const std::int32_t n = index_.SearchPos(one);
            if (n > 0) {
                FromIndex(n, keepPath);
                continue;
            }
            if (index_.IsFullIndex()) continue;
        }
        // A user index misses positions held by one node at most.
        CriterionWalk(one, indexOpen_);
    }
    // CriterionWalk fills the path whether it is wanted or not, so it is emptied here.
    if (!keepPath) path_.Clear();
    return GetFoundCount();
}

// A false answer from a user index does not mean that the tree lacks the position, since one held
// by a single node is left out.
bool TTreeNavigator::IsIndexed(const ARBOR_Position& record) {
    if (!indexOpen_) return false;
    ARBOR_Position copy = record;
    return index_.SearchPos(copy) > 0;
}

// The line is played once to get its final position for the index. If the index has no hit, the
// line is followed move by move from the root, which finds at most one node. A result of 0 from
// that walk leaves found_ and path_ empty and board_ unchanged.
std::int32_t TTreeNavigator::FollowGame(const std::uint8_t* bytes, std::int32_t length) {
    TTreeGamer g;
    // Only the board, rights and en-passant square are wanted, so the key and the hash are
    // switched off.
    g.SetMode(0);
    g.SetStartPosition();
    bool setUp = false;
    for (std::int32_t at = 0; at < length && bytes[at] != kCodeEnd;) {
        if (bytes[at] == kCodePosition) setUp = true;
        const int size = g.ExecuteMove(bytes + at, static_cast<std::size_t>(length - at));
        // A size of 0 would keep the loop on the same byte for good.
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
    // Each open branch has its count of game moves already matched; level is the count for the
    // line itself. A push copies the count. If the first sibling fails, {0, 0} shrinks to {0}; if
    // the next one fits, that becomes {1} and level 1.
    std::vector<std::int32_t> plies{0};
    std::int32_t level = 0;
    std::uint8_t m[3];
    for (std::int32_t at = 0; at < length && bytes[at] != kCodeEnd;) {
        const int size = walk.ExecuteMove(bytes + at, static_cast<std::size_t>(length - at));
        const std::uint8_t* move = bytes + at;
        at += size;
        for (;;) {
            // The filler keeps bytes of the previous move out of the comparison when the new move
            // is shorter.
            m[0] = m[1] = m[2] = 255;
            const std::int32_t flags = stream_.NextMove(m);
            for (int i = 0; i < stream_.Pops(); ++i)
                if (plies.size() > 1) plies.pop_back();
            if (flags & TTreeStream::kEnd) return 0;
            for (int i = 0; i < stream_.Pushes(); ++i) plies.push_back(plies.back());
            // The siblings are taken to come in rising order of their first byte, so a larger one
            // in the tree means that the game's move is not there.
            if (move[0] < m[0]) return 0;
            // Equal bytes are not enough: the count must show that the move starts from the node
            // the line has reached.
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

// On entry f.offset is the starting node; on return f describes the node reached. The way to
// target is replayed from the root, and only moves beyond the start count. With start 40, two
// plies and nodes at 10, 40, 55 and 90, it stops at 90. If the way is shorter, it ends at target.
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
    // The offset has to be read before found_ is cleared below.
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
    // The root is the starting node here, so each move on the way to the target counts as a ply.
    TFoundNode node{stream_.GetOffset(), 0, 0};
    WalkBranch(node, target, plies);
    found_.push_back(node);
    return 1;
}

// Needs a search that kept the path, because each start position comes from path_. The first found
// node without a path entry ends the loop, and a depth of 0 or less gives a pool without branches.
std::unique_ptr<TBranchPool> TTreeNavigator::BuildBranchPool(std::int32_t depth, double share) {
    TBranchPoolBuilder builder;
    builder.Init(depth > 0 && depth < (1 << 20) ? 2 * depth : 1);
    // A share that is negative, infinite or not a number switches the weighting off instead of
    // spoiling the threshold.
    if (!std::isfinite(share) || share < 0) share = 0;
    const bool weighted = share != 0;
    std::vector<std::int32_t> wayIns;
    for (const TFoundNode& f : found_) wayIns.push_back(f.offset);
    for (std::int32_t i = 0; depth > 0 && i < GetFoundCount(); ++i) {
        const TPositionPath::TNode* node = path_.NodeAt(i);
        if (!node) break;
        const TFoundNode& f = found_[static_cast<std::size_t>(i)];
        builder.Start(node->image, static_cast<std::int32_t>(node->number), i, f.offset,
                      f.listStart + f.gameCount);
        stream_.Rewind();
        stream_.StartAtNode(f.offset);
        // The fraction is dropped: 250 games and a share of 0.05 give 12, so a child with 11 games
        // is cut and one with 12 is followed.
        const double threshold = std::trunc(f.gameCount * share);
        std::uint8_t m[3];
        for (;;) {
            // At full depth the node is recorded and the stream steps back, so the next move read
            // is not one below it.
            if (builder.GetDepth() >= depth) {
                builder.AddBranch(stream_.GetOffset(), stream_.GetListStart(), stream_.GetGameCount());
                stream_.Back();
            }
            const std::int32_t flags = stream_.NextMove(m);
            // The games that ended in this step lie in list order: those
            // before the end of a branch left end where the walk stood in
            // it, the others at the node the walk is back on.
            std::int32_t first = stream_.FirstEnded(), left = stream_.Ended();
            for (int k = 0; k < stream_.Pops(); ++k) {
                // With 5 ended games from index 100 and a frame end of 103, games 100..102 end in
                // the branch being left and 103..104 remain for the node above. The games are
                // added before LeaveVariation, while NodeOffset still names the branch's node.
                const std::int32_t here = std::clamp(builder.FrameEnd() - first, 0, left);
                if (here > 0) builder.AddGameEnd(builder.NodeOffset(), first, here);
                first += here;
                left -= here;
                builder.LeaveVariation();
            }
            // This stands before the end test so that games ending in the last step are counted
            // too.
            if (left > 0) builder.AddGameEnd(builder.NodeOffset(), first, left);
            if (flags & TTreeStream::kEnd) break;
            for (int k = 0; k < stream_.Pushes(); ++k)
                builder.EnterVariation(stream_.GetListStart() + stream_.GetGameCount());
            if (weighted && stream_.GetGameCount() < threshold) {
                // A child this small ends the branch at its parent.
                builder.AddBranch(builder.NodeOffset(), stream_.GetListStart(), stream_.GetGameCount());
                stream_.Back();
            } else {
                builder.ApplyMove(m, stream_.GetOffset());
            }
        }
    }
    builder.FinalizePool();
    builder.SetPoolGameList(gameList_);
    // This is the board of the latest search, so the pool must be built before another search
    // replaces it.
    builder.SetPoolBoard(board_.data());
    std::unique_ptr<TBranchPool> pool = builder.GetPool();
    // The pool keeps the offsets of the way ins, because a later search empties found_.
    // ExecuteBranch accepts only a pool whose source is this navigator.
    pool->SetSource(this, std::move(wayIns));
    return pool;
}

std::int32_t TTreeNavigator::ExecuteBranch(const TBranchPool& pool, std::int32_t b,
                                           const ARBOR_Position& record, bool keepPath, std::int32_t plies) {
    const TBranchPoolItem* item = pool.Item(b);
    if (!indexOpen_ || !item || pool.Source() != this) return 0;
    if (keepPath) path_.Clear();
    std::memcpy(board_.data(), record.board, board_.size());
    found_.clear();
#ifndef VQ_DB_LEGACY
    // The position's nodes from the index when it has them; the older build
    // always takes the branch's own node.
    ARBOR_Position copy = record;
    const std::int32_t n = index_.SearchPos(copy);
    if (n > 0) {
        FromIndex(n, keepPath);
        return n;
    }
#endif
    TFoundNode node{item->offset, 0, 0};
    const std::int32_t wayIn = pool.WayInOffset(item->wayIn);
    // A positive count walks that many moves from the way in towards the branch's node, 0 takes
    // the way in itself, and a negative count takes the branch's node. Without a way in the
    // branch's node is used for each of them.
    if (plies > 0 && wayIn >= 0) {
        node.offset = wayIn;
        WalkBranch(node, item->offset, plies);
        if (!keepPath) path_.Clear();
    } else {
        // No move of the branch is the way in's node; below 0, the end.
        if (plies == 0 && wayIn >= 0) node.offset = wayIn;
        if (keepPath)
            ReplayToNode(node);
        else
            stream_.CountToNode(node.offset, node.listStart, node.gameCount);
    }
    found_.push_back(node);
    return 1;
}

// A node of -1 stands for a search by position. Any other value is a stream offset and gives
// exactly one found node with its path.
std::int32_t TTreeNavigator::GoToNodeOrPosition(std::int32_t node, const ARBOR_Position& record) {
    if (node == -1) return FindPosition(record, true);
    std::memcpy(board_.data(), record.board, board_.size());
    path_.Clear();
    found_.clear();
    TFoundNode f{node, 0, 0};
    ReplayToNode(f);
    found_.push_back(f);
    return 1;
}

// The result is the parent's stream offset; -2 means an index out of range and -1 the root, which
// has no move leading to it. The count and start describe the node itself, not the parent.
std::int32_t TTreeNavigator::GetMoveIn(std::int32_t i, std::uint8_t record[20], std::int32_t& count,
                                       std::int32_t& start) {
    if (i < 0 || i >= GetFoundCount()) return -2;
    const std::int32_t target = found_[static_cast<std::size_t>(i)].offset;
    TTreeGamer g;
    g.SetMode(0);
    g.SetStartPosition();
    stream_.Rewind();
    stream_.GoToNode(target);
    // The stream is still at the root here, so a target not beyond it has no parent.
    if (stream_.GetOffset() >= target) {
        stream_.EndGoToNode();
        return -1;
    }
    std::uint8_t m[3] = {255, 255, 255}, last[3] = {255, 255, 255};
    std::int32_t parent = -1;
    for (;;) {
        const std::int32_t before = stream_.GetOffset();
        if (stream_.NextMove(m) & TTreeStream::kEnd) break;
        // The last move is saved but not played, so the gamer stays on the parent's position,
        // which is the one needed to decode that move.
        if (stream_.GetOffset() >= target) {
            std::memcpy(last, m, sizeof last);
            parent = before;
            break;
        }
        g.ExecuteMove(m, 3);
    }
    count = stream_.GetGameCount();
    start = stream_.GetListStart();
    stream_.EndGoToNode();
    // The walk never met the node: it is no node of the tree.
    if (parent < 0) throw TBException();
    TCodePosition position;
    position.SetPosition(g.GetPieceList(), g.SideToMove());
    TTwoByteMove two;
    if (!position.DecodeMove(last, 3, two)) throw TBException();
    TBoardMoveDecoder decoder;
    decoder.SetPosition(g.GetBoard(), g.SideToMove());
    std::memset(record, 0, 20);
    decoder.DecodeMove(two, record);
    // The rights and the en-passant square are those before the move, written after the record was
    // cleared and decoded.
    record[18] = g.GetCastling();
    record[19] = g.GetEnPassant();
    return parent;
}

// The game goes to the caller. Two boards advance together: position turns the stored code into a
// two-byte move, and decoder turns that into the piece and squares of the element. Both must see
// each move.
VQGM_Game* TTreeNavigator::MakeWayInGame(std::int32_t i) {
    if (i < 0 || i >= GetFoundCount()) return nullptr;
    VQGM_Game* game = GameCreate();
    if (!game) FatalError(Err::RamIllegalPointer);
    stream_.Rewind();
    stream_.GoToNode(found_[static_cast<std::size_t>(i)].offset);
    TCodePosition position;
    position.SetPosition(InitialPieceList(), 0);
    std::int8_t board[128];
    PieceListToBoard(InitialPieceList(), board);
    TBoardMoveDecoder decoder;
    decoder.Attach(board, 0);
    std::uint8_t m[3];
    while (!(stream_.NextMove(m) & TTreeStream::kEnd)) {
        TTwoByteMove two;
        // A move that cannot be decoded ends the line; the game is still finished with the moves
        // before it.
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
    // A record number is turned into its index in the game list, while a negative value passes
    // through unchanged. A record that is not in the list becomes -1.
    const std::int32_t own = r >= 0 ? FindListIndex(r) : r;
    // The walker works on this navigator's own stream and index, so the stream's place is not kept
    // for other work.
    auto walker = std::make_unique<TNoveltyWalker>();
    walker->Attach(stream_, index_);
    walker->Run(bytes, length, own);
    return walker;
}

// The low 24 bits of an entry are compared, as the top byte holds other data: 0x02000007 matches
// record 7. The first match wins, and -1 means no list or no match.
std::int32_t TTreeNavigator::FindListIndex(std::int32_t r) {
    if (!gameList_) return -1;
    const std::int32_t n = gameList_->Count();
    if (n < 0) FatalError(Err::ArrayBoundsViolation);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kListChunk) * 4);
    for (std::int32_t done = 0; done < n;) {
        // The list is read in pieces to limit memory: 10000 entries take reads of 4096, 4096 and
        // 1808.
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

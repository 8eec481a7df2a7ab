// The novelty search over a base's own tree and its entry points.
#include "db/records/search/TNoveltySearch.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/HostCallbacks.h"
#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "db/core/TArray.h"
#include "db/core/TArrayFile.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/records/chess/TDbChessField.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TBaseType.h"
#include "db/records/fields/TDbRecordPattern.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/fields/TFieldDesc.h"
#include "db/records/record/FieldFactory.h"
#include "db/records/record/SortedSubsets.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TreeFiles.h"
#include "vq20gm.h"

namespace vqdb {
namespace {

// Walks a game through the base's tree one ply at a time and turns the last shared position into a
// subset of games. The entry points build a TNoveltyCall, which checks the tree files, packs the
// moves into native codes, opens the game list and then runs the search. Inside the search, Step
// moves the candidates along while one of them still holds another game, and otherwise has Restart
// look the position up in the whole tree. The criterion, the read window and the found nodes are
// shared by these lookups, so Fill has to read the nodes before another lookup replaces them.
constexpr std::int32_t kMovesMeaning = 22;
constexpr std::int32_t kListBuffer = 10000;
constexpr std::int32_t kListChunk = 4096;

bool SameMove(TTwoByteMove a, TTwoByteMove b) {
    return a.first == b.first && a.second == b.second;
}

// Bytes that follow a move code: two for a promotion, one for en passant or a slot move, none
// otherwise. NextCode's three-byte buffer relies on two being the maximum.
std::size_t ExtraBytes(std::uint8_t code) {
    if (code == kCodePromotion) return 2;
    if (code == kCodeEnPassant || (code >= kCodeSlotMove && code <= kCodeSlotMoveLast)) return 1;
    return 0;
}

TFieldDesc MovesDesc(std::int32_t type) {
    TFieldDesc desc;
    desc.type = type;
    desc.name = PackMeaningName(kMovesMeaning, TString());
    return desc;
}

}  // namespace

TNoveltySearch::TNoveltySearch(std::int32_t windowBytes) : TTreeSearch(windowBytes) {
    // The field factory gives back the base field type. The downcast holds because the criterion
    // bit in the type asks for the criterion form of the chess field.
    auto field = CreateField(MovesDesc(kCritTypeBit + kChessField));
    criterion_.reset(static_cast<TDbChessFieldCrit*>(field.release()));
}

// Defined here because the header only forward declares TDbChessFieldCrit, and the unique_ptr
// needs the complete type to delete it.
TNoveltySearch::~TNoveltySearch() = default;

// Lookups made by Restart during Run stay silent, since Run reports its own progress from the body
// offset. FindLastCommon switches the ticks on for its single lookup.
int TNoveltySearch::ProgressTick() {
    return progressOn_ ? TTreeSearch::ProgressTick() : 0;
}

std::int32_t TNoveltySearch::Run(const std::uint8_t* body, std::int32_t length, bool cancellable,
                                 std::int32_t ownIndex) {
    // A negative length counts as an empty body. StripVariations then shortens the copy in place,
    // so offset_ and the progress figures refer to the stripped bytes.
    body_.assign(body, body + std::max(length, 0));
    std::size_t n = body_.size();
    StripVariations(body_.data(), n);
    body_.resize(n);
    offset_ = 0;
    progressOn_ = false;
    ownIndex_ = ownIndex;
    pliesFound_ = 0;
    candidates_.clear();
    gamer_.SetStartPosition();
    std::int32_t steps = 0;
    for (;;) {
        // A cancel leaves pliesFound_ at 0, so a later FindLastCommon returns at once and the
        // nodes of the latest lookup stay in place.
        if (cancellable &&
            ProgressStep(static_cast<std::int32_t>(offset_), static_cast<std::int32_t>(body_.size())))
            return -3;
        const int s = Step();
        ++steps;
        if (s == 1) return -1;
        if (s == 2) break;
    }
    // Leaving at the first step: the start position is held by no other
    // game, so no ply is in the tree.
    pliesFound_ = std::max(steps - 2, 0);
    return pliesFound_;
}

int TNoveltySearch::Step() {
    // This test comes before the end-of-body test, so a game whose last ply is new gives 2 and not
    // 1. The fresh lookup uses the position after the last followed ply, which also finds it when
    // other games reached it by another move order.
    if (!IsAlive()) {
        Restart();
        if (!IsAlive()) return 2;
    }
    for (;;) {
        if (offset_ >= body_.size()) return 1;
        const std::uint8_t* element = body_.data() + offset_;
        const std::size_t available = body_.size() - offset_;
        if (*element == kCodeEnd) return 1;
        // A set-up position replaces the board, so the old candidates no longer match and a new
        // lookup is due. The loop goes on to the next element because the position itself is not a
        // ply.
        if (*element == kCodePosition) {
            const int size = gamer_.ExecuteMove(element, available);
            if (size <= 0) FatalError(Err::RecordIllegalChessElementType);
            offset_ += static_cast<std::size_t>(size);
            Restart();
            if (!IsAlive()) return 2;
            continue;
        }
        // The move must be decoded before ExecuteMove changes the piece list it is read against.
        // Candidates are matched by the decoded move, as each of them decodes the tree's codes
        // with its own position.
        movePosition_.Attach(&gamer_.GetPieceList(), gamer_.SideToMove());
        TTwoByteMove move;
        if (!movePosition_.DecodeMove(element, available, move))
            FatalError(Err::RecordIllegalChessElementType);
        const int size = gamer_.ExecuteMove(element, available);
        if (size <= 0) FatalError(Err::RecordIllegalChessElementType);
        offset_ += static_cast<std::size_t>(size);
        // This may drop every candidate. The next Step notices that and looks the position up
        // again.
        FollowMove(move);
        return 0;
    }
}

bool TNoveltySearch::IsAlive() const {
    // The test for a negative first has to come first. With no own game, ownIndex_ is -1, and a
    // default candidate (first -1, end 0) would pass IsOwnGameOnly although its games are all
    // foreign.
    return std::any_of(candidates_.begin(), candidates_.end(),
                       [this](const TCandidate& c) { return c.first < 0 || !IsOwnGameOnly(c); });
}

// Sets every part of the criterion anew from the gamer's current board and side to move, then
// prepares it before handing it to the base search. Squares off the 128-entry board are set to 0.
void TNoveltySearch::PositionCriterion() {
    const auto& codes = gamer_.Codes();
    for (int sq = 0; sq < 128; ++sq)
        criterion_->NormalPos()[sq] =
            IsBoardSquare(sq) ? static_cast<std::int32_t>(codes[static_cast<std::size_t>(sq)]) : 0;
    criterion_->SetRestInfo(1, 0, 0, 0, gamer_.SideToMove() + 1, 1);
    criterion_->SetNVariations(0);
    criterion_->SetStartPos(false);
    criterion_->SetComments(false);
    criterion_->SetAnyCom(false);
    criterion_->Prepare();
    SetCriterion(*criterion_);
}

void TNoveltySearch::Restart() {
    PositionCriterion();
    // The positions must be kept with the path, because each candidate starts from the image
    // stored in its node. Found index k and the node list advance together, also when a node is
    // skipped.
    const std::int32_t found = TTreeSearch::Run(kKeepPositions);
    candidates_.clear();
    const TPositionPath::TNode* node = FoundPath().NodeAt(0);
    for (std::int32_t k = 0; k < found && node; ++k, node = node->next.get()) {
        const std::int32_t start = GetFoundListStart(k), count = GetFoundGameCount(k);
        // A node of no games is the root of an empty tree.
        if (count <= 0) continue;
        TCandidate c;
        c.streamOffset = GetFoundOffset(k);
        // The range is half open. With start 10 and count 5, own indexes 10 to 14 lie inside and
        // 15 does not. A node without the own game keeps first at -1, which turns the range
        // tracking off for that candidate.
        if (ownIndex_ >= start && ownIndex_ < start + count) {
            c.first = start;
            c.end = c.enclosingEnd = start + count;
        }
        c.position = std::make_unique<TCodePosition>();
        c.position->SetPosition(node->image, static_cast<int>(node->number));
        candidates_.push_back(std::move(c));
    }
}

// Keeps the candidates that have the move among their children, closing the gaps in place and in
// order. The index test avoids moving an element onto itself.
void TNoveltySearch::FollowMove(TTwoByteMove move) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
        if (!Advance(candidates_[i], move)) continue;
        if (kept != i) candidates_[kept] = std::move(candidates_[i]);
        ++kept;
    }
    candidates_.resize(kept);
}

// Looks for the move among the children of the candidate's node and, on success, steps into that
// child. Example with games [10, 15) and own index 12: an end code makes it [11, 15), and a
// wrapped branch of 3 games narrows it to [11, 14). If the branch is taken, 14 becomes the
// enclosing end; if not, [14, 15) is left for the later children.
bool TNoveltySearch::Advance(TCandidate& c, TTwoByteMove move) {
    window_.Seek(c.streamOffset);
    TTwoByteMove found;
    std::uint8_t bytes[3];
    std::size_t size = 0;
    if (!NextCode(c, found, bytes, size)) return false;
    while (!SameMove(found, move)) {
        // Only a wrapped branch puts streamOffset ahead of the window, as NextCode stores the
        // branch's end there. Behind an unwrapped child the window is already past streamOffset,
        // and the next NextCode call ends the search.
        if (window_.Offset() < c.streamOffset) {
            // The move opened a wrapped branch: go behind it.
            window_.Seek(c.streamOffset);
            if (c.first >= 0) {
                c.first = c.end;
                c.end = c.enclosingEnd;
                if (IsOwnGameOnly(c)) return false;
            }
        }
        if (!NextCode(c, found, bytes, size)) return false;
    }
    // The child's own items begin right behind its move. Its range becomes the enclosing one, to
    // which end returns after each wrapped branch inside the child.
    c.streamOffset = window_.Offset();
    c.enclosingEnd = c.end;
    c.position->ApplyMove(bytes, size, found);
    return true;
}

// Reads up to the next child's move, keeping the own-game range in step with the items passed.
// False means that the node has no further child or that the own game is all that remains, so the
// candidate is dropped. On true, streamOffset tells Advance whether the child was wrapped.
bool TNoveltySearch::NextCode(TCandidate& c, TTwoByteMove& move, std::uint8_t bytes[3], std::size_t& size) {
    // Past an unwrapped child: it was the node's last.
    if (window_.Offset() > c.streamOffset) return false;
    std::uint8_t code = 0;
    for (;;) {
        // The data ends behind the last item of a root-level node.
        if (!window_.ReadCode(code)) return false;
        if (code == kCodeEnd) {
            // A game ending at this node takes one entry of the game list, ahead of the games in
            // the branches that follow.
            if (c.first >= 0) {
                ++c.first;
                if (IsOwnGameOnly(c)) return false;
            }
            continue;
        }
        if (code == kCodeVariationStart) {
            std::uint32_t skip = 0, games = 0;
            if (!window_.Read32(skip) || !window_.Read32(games)) Damaged();
            // The branch must end ahead of the window and inside the data, which keeps every skip
            // moving forward. Bounding the game count also keeps the signed cast below in range.
            if (skip < window_.Offset() + 2 || skip >= window_.Total() ||
                games > static_cast<std::uint32_t>(TotalGames()))
                Damaged();
            c.streamOffset = skip;
            if (c.first >= 0) {
                c.end = c.first + static_cast<std::int32_t>(games);
                if (IsOwnGameOnly(c)) return false;
            }
            continue;
        }
        break;
    }
    if (code == kCodeVariationEnd) return false;
    if (!IsMoveCode(code)) Damaged();
    bytes[0] = code;
    size = 1 + ExtraBytes(code);
    for (std::size_t i = 1; i < size; ++i)
        if (!window_.ReadCode(bytes[i])) Damaged();
    if (!c.position->DecodeMove(bytes, size, move)) Damaged();
    return true;
}

// Replays the body from the start position up to the last common ply and looks that position up,
// leaving its nodes for the caller. With no common ply it returns before any lookup, so the
// earlier nodes remain.
std::int32_t TNoveltySearch::FindLastCommon(bool progress) {
    if (pliesFound_ < 1) return -1;
    gamer_.SetStartPosition();
    std::size_t at = 0;
    for (std::int32_t plies = 0; plies < pliesFound_ && at < body_.size();) {
        const int size = gamer_.ExecuteMove(body_.data() + at, body_.size() - at);
        if (size <= 0) FatalError(Err::RecordIllegalChessElementType);
        // Larger elements are applied to the board but not counted, in line with Step, which does
        // not count a set-up position as a ply.
        if (size < 76) ++plies;
        at += static_cast<std::size_t>(size);
    }
    PositionCriterion();
    progressOn_ = progress;
    const std::int32_t found = TTreeSearch::Run(kSkipBelowFound);
    progressOn_ = false;
    return found;
}

namespace {

// The files and the search of one novelty call.
class TNoveltyCall {
public:
    TNoveltyCall(TBaseDriver& base, TDbSubset& result, std::int32_t progress)
        : base_(base), result_(result), progress_(progress != 0) {}

    // -2 without a valid tree.
    bool Prepare() {
        if (CheckBaseTree(base_) != 1) return false;
        if (!FindTreeFiles(base_, names_)) return false;
        return true;
    }

    // The game body: the record's, or the game's packed for a native base.
    void BodyOfRecord(std::int32_t record) {
        TFieldDesc desc = MovesDesc(kChessField);
        // A native base already stores the codes the search reads, so its body is requested raw.
        // Bodies of other bases are converted when packed below.
        if (base_.BaseType() == kNativeBase) desc.flags = kFlagRawBody;
        TDbRecordPattern pattern;
        pattern.Add(desc);
        TDbRecord r(pattern);
        base_.Read(record, r);
        Keep(r.GetField(0).PackForBase(kNativeBase, TString()));
    }
    void BodyOfGame(VQGM_Game* game) {
        VQGM_GameData data{};
        if (!GameGetPointers(game, &data)) FatalError(Err::RamIllegalPointer);
        auto field = CreateField(MovesDesc(kChessField));
        auto& chess = static_cast<TDbChessField&>(*field);
        GameRebuild(chess.GetGame(), &data);
        Keep(chess.PackForBase(kNativeBase, TString()));
    }

    void OpenList() {
        list_ = std::make_unique<TArray>(
            TBufArray::Create(TDiskFile::OpenNamed(-1, names_.index, kAccessRead, kShareRead), kListBuffer,
                              kListBuffer),
            4);
        entries_ = std::max(list_->Count(), 0);
    }
    // The first game-list index of the record, -1 when the list lacks it.
    std::int32_t FindOwn(std::int32_t record) {
        // Scans the list in chunks of 4096 four-byte entries, comparing the low 24 bits. A match
        // at i = 5 of the second chunk gives 4096 + 5 = 4101.
        const std::int32_t n = std::min(entries_, base_.RecordCount());
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kListChunk) * 4);
        for (std::int32_t done = 0; done < n;) {
            const std::int32_t k = std::min(n - done, kListChunk);
            list_->Read(done, chunk.data(), static_cast<std::uint32_t>(k));
            for (std::int32_t i = 0; i < k; ++i)
                if (static_cast<std::int32_t>(vqbytes::LoadLE32(chunk.data() + 4 * i) & 0xFFFFFF) == record)
                    return done + i;
            done += k;
        }
        return -1;
    }

    // The search from the game list's size on; the result as the entry
    // points give it.
    std::int32_t Search(std::int32_t ownIndex, std::int32_t exclude) {
        // The list may be open already, because a base record needs it for FindOwn. Its entry
        // count must be known before OpenTree.
        if (!list_) OpenList();
        data_ = std::make_unique<TArray>(TDiskFile::OpenNamed(-1, names_.data, kAccessRead, kShareRead), 1);
        search_.OpenTree(data_->File(), entries_);
        std::int32_t plies = 0;
        {
            std::unique_ptr<TProgressRun> run;
            if (progress_)
                run = std::make_unique<TProgressRun>(
                    LookupMessage(Number(Err::LookingForNovelty)).ToStdString().c_str(), 1);
            plies = search_.Run(body_.data(), static_cast<std::int32_t>(body_.size()), progress_, ownIndex);
        }
        // Only a game wholly in the tree stops here. After a cancel or 0 plies, FindLastCommon
        // does nothing and Fill takes the nodes of the last lookup by Restart.
        if (plies == -1) return -1;
        {
            std::unique_ptr<TProgressRun> run;
            if (progress_)
                run = std::make_unique<TProgressRun>(
                    LookupMessage(Number(Err::BuildingDatasets)).ToStdString().c_str(), kListBuffer);
            search_.FindLastCommon(progress_);
        }
        Fill(exclude);
        return plies;
    }

private:
    void Keep(const TByteBuffer& packed) { body_.assign(packed.Data(), packed.Data() + packed.Length()); }

    // The games of the found nodes, in the base's positions.
    void Fill(std::int32_t exclude) {
        const std::int32_t records = base_.RecordCount();
        const std::unique_ptr<TDbSubset> set = TDbSubset::CreateTmp(records);
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kListChunk) * 4);
        for (std::int32_t k = 0; k < search_.GetFoundCount(); ++k) {
            const std::int32_t first = search_.GetFoundListStart(k), count = search_.GetFoundGameCount(k);
            // Written as a subtraction so that first + count cannot overflow on damaged values.
            if (first < 0 || count < 0 || first > entries_ - count) throw TBException();
            for (std::int32_t done = 0; done < count;) {
                const std::int32_t n = std::min(count - done, kListChunk);
                list_->Read(first + done, chunk.data(), static_cast<std::uint32_t>(n));
                for (std::int32_t i = 0; i < n; ++i) {
                    const auto record =
                        static_cast<std::int32_t>(vqbytes::LoadLE32(chunk.data() + 4 * i) & 0xFFFFFF);
                    if (record >= records) throw TBException();
                    // Records are masked to 24 bits and so never negative, which makes an exclude
                    // of -1 match none. A game listed under several nodes is included once.
                    if (record != exclude) set->IncludeRange(record, 1);
                }
                done += n;
            }
        }
        // The result is written only after all nodes have been read, so a throw in the loop above
        // leaves it as it was. For a sorted base the record numbers are turned into sorted
        // positions.
        if (base_.IsSorted())
            PositionsFrom(base_, *set, result_);
        else
            result_.CopyFrom(*set);
    }

    TBaseDriver& base_;
    TDbSubset& result_;
    bool progress_;
    TTreeFileNames names_;
    std::vector<std::uint8_t> body_;
    std::unique_ptr<TArray> list_;
    std::unique_ptr<TArray> data_;
    std::int32_t entries_ = 0;
    // Reads through the file of data_, and being declared after it, is destroyed first.
    TNoveltySearch search_;
};

// Damaged tree data: 1020 through the message dialog, then -3.
template <class F>
std::int32_t ShowingDamage(F&& body) {
    try {
        return body();
    } catch (const TBException& e) {
        e.Show();
        return -3;
    }
}

}  // namespace

std::int32_t SearchNoveltyOneBase(TBaseDriver& base, std::int32_t record, VQGM_Game* game, TDbSubset& result,
                                  std::int32_t progress) {
    // Checked outside ShowingDamage, so a bad record number is not reported as damaged tree data.
    if (record < 0 || record >= base.RecordCount()) FatalError(Err::BaseInvalidRecordNumber);
    return ShowingDamage([&]() -> std::int32_t {
        TNoveltyCall call(base, result, progress);
        if (!call.Prepare()) return -2;
        // A given game replaces only the moves. The record still decides the own index and the
        // game left out of the result.
        if (game)
            call.BodyOfGame(game);
        else
            call.BodyOfRecord(record);
        call.OpenList();
        const std::int32_t own = call.FindOwn(record);
        if (own < 0) return -3;
        return call.Search(own, record);
    });
}

std::int32_t SearchNoveltyWithTree(TBaseDriver& base, VQGM_Game* game, TDbSubset& result,
                                   std::int32_t progress) {
    return ShowingDamage([&]() -> std::int32_t {
        TNoveltyCall call(base, result, progress);
        if (!call.Prepare()) return -2;
        call.BodyOfGame(game);
        // The game is not part of the base, so no own range is tracked and no record is left out.
        return call.Search(-1, -1);
    });
}

std::int32_t ReadNotationFromPGN(TBaseDriver& base, std::int32_t record, void* buffer, std::int32_t size) {
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    std::int32_t moves = -1;
    // If several fields have this meaning, the last one is used.
    for (std::int32_t i = 0; i < pattern.Count(); ++i)
        if (UnpackFieldMeaning(pattern.Item(i).name) == kMovesMeaning) moves = i;
    if (moves < 0) return 0;
    if (record < 0 || record >= base.RecordCount()) FatalError(Err::BaseInvalidRecordNumber);
    TDbRecordPattern one;
    one.Add(pattern.Item(moves));
    TDbRecord r(one);
    base.Read(record, r);
    const TByteBuffer packed = r.GetField(0).PackForBase(kPgnBase, pattern.Item(moves).subtype);
    const auto length = static_cast<std::int32_t>(packed.Length());
    // A 300-byte text with a 200-byte buffer gives -300, so the caller can come back with enough
    // room. On success exactly length bytes are copied and nothing is appended.
    if (length > size) return -length;
    if (length > 0) std::memcpy(buffer, packed.Data(), static_cast<std::size_t>(length));
    return length;
}

}  // namespace vqdb

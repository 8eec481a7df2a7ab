// Chess tree data: position keys, the record's operations with change
// tracking, the sort of moves by games and the record copy of a join.
#include "arbor/TChessData.h"

#include <array>
#include <vector>

#include "arbor/CPSTables.h"
#include "arbor/TByteTree5.h"

namespace arbor {

using vqtrees::TChessRec;
using vqtrees::TResultTriple;

TChessData::TChessData(std::unique_ptr<TChessRec> record, int codingMode, bool readOnly)
    : TTreeData(readOnly, 1, 1) {
    Init(std::move(record), codingMode);
}

// Only the base part is built from the source. Init gives the new object the passed record and its
// own packer and unpacker, so its coding mode may differ from the source's.
TChessData::TChessData(TChessData& source, std::unique_ptr<TChessRec> record, int codingMode, bool readOnly)
    : TTreeData(source, readOnly) {
    Init(std::move(record), codingMode);
}

void TChessData::Init(std::unique_ptr<TChessRec> record, int codingMode) {
    // The raw pointer is taken first because record is moved from in the SetRecord call below.
    // Everything read through record has to come before that call, and later code goes through
    // record_.
    record_ = record.get();
    partFlags_ = record->PartFlags();
    range_ = record->SetA() ? record->SetA()->Range() : 0;
    SetRecord(0, std::move(record));
    codingMode_ = codingMode;
    unpacker_ = std::make_unique<TCPSUnpackingPosition>(codingMode, GetUnpackTableFileName(codingMode));
    packer_ = std::make_unique<TCPSPackingPosition>(codingMode, GetPackTableFileName(codingMode));
}

TChessData::~TChessData() {
    // Runs in the destructor body, while this class's members, the packer and unpacker among them,
    // still exist.
    Detach();
}

// Decodes the key at the path's current place into the record's own generator, then has the record
// take that position. Only a positive byte count from the unpacker becomes the key length.
void TChessData::KeyToPosition() {
    vqtrees::TTreePath* path = Path();
    if (!path || !path->HasCurrent()) return;
    const int used = unpacker_->Unpack(path->KeyBytes(), TByteTree5::kMaxKeyLength, record_->Generator());
    if (used > 0) SetKeyLength(used);
    record_->TakePosition(record_->Generator());
}

// Variant for coding mode 1 only, where the position comes from key records instead of the path's
// key bytes. Nothing is unpacked to measure the key, so the caller must supply its length. False
// means the record has not taken a position.
bool TChessData::KeyToPosition(const TCPSKeyRecord& keys, int32_t length) {
    vqtrees::TTreePath* path = Path();
    if (codingMode_ != 1 || !path || !path->HasCurrent()) return false;
    if (!PositionFromKeys(keys, record_->Generator())) return false;
    SetKeyLength(length);
    record_->TakePosition(record_->Generator());
    return true;
}

bool TChessData::KeyToPosition(const vqchess::TBoardBlock& position, int32_t length) {
    vqtrees::TTreePath* path = Path();
    if (codingMode_ != 1 || !path || !path->HasCurrent()) return false;
    record_->Generator().BoardBlock() = position;
    SetKeyLength(length);
    record_->TakePosition(record_->Generator());
    return true;
}

std::string TChessData::RecordText() {
    return record_->GetText();
}

std::string TChessData::KeyText() const {
    return record_->Generator().GetFEN();
}

void TChessData::ResetNumSet(int32_t range) {
    range_ = range;
    if (record_->SetA()) record_->SetA()->Reinit(range);
}

void TChessData::TakePosition(vqchess::TGenerator& position) {
    record_->TakePosition(position);
}

// False means either that the position could not be packed or that its key was not found. In the
// second case the record has still taken the position, though nothing was loaded into it.
bool TChessData::SeekPosition(vqchess::TGenerator& position) {
    const int n = packer_->Pack(position);
    if (n <= 0) return false;
    const bool found = SeekKey(packer_->Bytes(), n);
    TakePosition(position);
    if (found) LoadRecord();
    return found;
}

// Returns 3 when packing fails, before the tree is touched; otherwise the result of LocateKey is
// passed on. Result 0 loads the stored record.
int TChessData::LocatePosition(vqchess::TGenerator& position) {
    const int n = packer_->Pack(position);
    if (n <= 0) return 3;
    const int result = LocateKey(packer_->Bytes(), n);
    TakePosition(position);
    if (result == 0) LoadRecord();
    // A new empty record counts as loaded, so that the next move of the path
    // writes it.
    if (result == 1) loaded_ = true;
    return result;
}

bool TChessData::AddPly(int32_t ply) {
    const bool added = record_->AddPly(ply);
    if (added) MarkChanged();
    return added;
}

int32_t TChessData::AddMove(vqchess::TMoveCode move) {
    const int32_t n = record_->AddMove(move);
    if (n > 0) MarkChanged();
    return n;
}

void TChessData::SetMoveValue(int32_t n, int32_t value) {
    record_->SetMoveValue(n, value);
    MarkChanged();
}

void TChessData::SetMoveEval(int32_t n, const vqtrees::TEvalDesc& eval) {
    record_->SetMoveEval(n, eval);
    MarkChanged();
}

namespace {

// Counter k (0 first, 1 second, 2 third) of a triple.
int32_t& Counter(TResultTriple& t, int k) {
    return k == 0 ? t.first : k == 1 ? t.second : t.third;
}

// Reads the whole triple, changes one counter and writes it back, so the other two keep their
// values. Index 0 is accepted besides the moves 1 to MoveCount; any other n is ignored without
// marking the record modified.
void ChangeStat(TChessRec& r, int32_t n, int k, int32_t v, bool add) {
    if (n < 0 || n > r.MoveCount()) return;
    TResultTriple t = r.GetStats(n);
    // The sum is widened to 64 bits before it is limited: 2,000,000,000 + 500,000,000 would
    // already overflow in 32 bits, too early for SaturatedCounter to see it.
    Counter(t, k) = vqtrees::SaturatedCounter(add ? int64_t{Counter(t, k)} + v : v);
    r.SetStats(n, t);
    r.SetModified();
}

}  // namespace

void TChessData::SetStatFirst(int32_t n, int32_t v) {
    ChangeStat(*record_, n, 0, v, false);
}
void TChessData::SetStatSecond(int32_t n, int32_t v) {
    ChangeStat(*record_, n, 1, v, false);
}
void TChessData::SetStatThird(int32_t n, int32_t v) {
    ChangeStat(*record_, n, 2, v, false);
}
void TChessData::AddStatFirst(int32_t n, int32_t v) {
    ChangeStat(*record_, n, 0, v, true);
}
void TChessData::AddStatSecond(int32_t n, int32_t v) {
    ChangeStat(*record_, n, 1, v, true);
}
void TChessData::AddStatThird(int32_t n, int32_t v) {
    ChangeStat(*record_, n, 2, v, true);
}

int32_t TChessData::GamesOfMove(int32_t n) const {
    const TResultTriple t = record_->GetStats(n);
    return t.first + t.second + t.third;
}

void TChessData::SortMovesByGames() {
    const int32_t count = record_->MoveCount();
    if (count < 2) return;
    // Each move's games, games won and games drawn, read once, as two
    // unsigned words that compare in that order without branches (each count
    // offset to be non-negative); a comes before b (or level with it) when
    // its key is not smaller.
    struct TKey {
        uint64_t games;
        uint64_t wonDrawn;
        bool operator<(const TKey& o) const {
            return (games < o.games) | ((games == o.games) & (wonDrawn < o.wonDrawn));
        }
    };
    TKey keys[vqtrees::TChessRec::kMaxMoves + 1];
    const std::span<const TResultTriple> triples = record_->MoveTriples();
    for (int32_t m = 1; m <= count; ++m) {
        const TResultTriple& t = triples[static_cast<size_t>(m)];
        constexpr int64_t kOffset = int64_t{1} << 31;
        // Adding 2^31 per count keeps every part non-negative, and the second count fills the high
        // 32 bits so that it decides before the first. Triples (5, 3, 2) and (1, 4, 5) both have
        // 10 games; the latter goes first because 4 exceeds 3.
        keys[m] = {
            static_cast<uint64_t>(int64_t{t.first} + t.second + t.third + 3 * kOffset),
            static_cast<uint64_t>(t.second + kOffset) << 32 | static_cast<uint64_t>(t.first + kOffset)};
    }
    // Mostly the moves are in order already.
    int32_t m = 1;
    while (m < count && !(keys[m] < keys[m + 1])) ++m;
    // No key rises above its predecessor, so the order stands and the record is not marked
    // changed.
    if (m == count) return;
    // An exchange sort: pass a swaps the key held at a with each larger key
    // after it. A pass whose key is not below the largest key after it
    // changes nothing and is skipped; the passes run give the same order.
    int32_t p[vqtrees::TChessRec::kMaxMoves + 1];
    // p[i] is the old number of the move that will stand at place i. Entry 0 stays 0, as it is no
    // move.
    for (int32_t i = 0; i <= count; ++i) p[i] = i;
    TKey largest[vqtrees::TChessRec::kMaxMoves + 2];  // of p[b..count]
    auto findLargest = [&](int32_t first) {
        largest[count] = keys[p[count]];
        for (int32_t b = count - 1; b >= first; --b)
            largest[b] = largest[b + 1] < keys[p[b]] ? keys[p[b]] : largest[b + 1];
    };
    findLargest(2);
    for (int32_t a = 1; a < count; ++a) {
        if (!(keys[p[a]] < largest[a + 1])) continue;
        // With 5, 9 and 7 games, pass 1 turns p from 1, 2, 3 into 2, 1, 3, and pass 2 gives 2, 3,
        // 1. Equal keys can change their relative order here, so a stable sort would not give the
        // same result.
        for (int32_t b = a + 1; b <= count; ++b)
            if (keys[p[a]] < keys[p[b]]) std::swap(p[a], p[b]);
        // The swaps moved keys among the places after a, so the maxima from a + 1 on are stale;
        // earlier places are final.
        findLargest(a + 1);
    }
    ApplyPermutation(p, count);
}

// p must hold n + 1 entries, including entry 0. A count that differs from the record's is refused.
// Move data and texts take the same permutation, since both are indexed by move number.
void TChessData::ApplyPermutation(const int32_t* p, int32_t n) {
    if (n != record_->MoveCount()) return;
    const std::span<const int32_t> perm(p, static_cast<size_t>(n) + 1);
    record_->PermuteMoveData(perm);
    record_->Texts().PermuteItems(perm, n);
    MarkChanged();
}

vqchess::TLine& TChessData::NewLine() {
    MarkChanged();
    return record_->NewLine();
}

void TChessData::SetLine(const vqchess::ObjPos& game) {
    record_->SetLine(game);
    MarkChanged();
}

// Copies a part only where both records can hold it, and does nothing if other is not a
// TChessData. Moves go first because later parts are written under the source's move numbers; this
// relies on AddMove giving the same numbers in the target.
void TChessData::AddRecordFrom(vqtrees::TTreeData& other) {
    auto* source = dynamic_cast<TChessData*>(&other);
    if (!source) return;
    TChessRec& mine = *record_;
    TChessRec& theirs = *source->record_;
    const uint32_t a = mine.PartFlags(), b = theirs.PartFlags(), both = a & b;
    using namespace vqtrees;
    mine.Generator().AssignPosition(theirs.Generator());
    mine.TakePosition(mine.Generator());
    if (both & kPartMoveList)
        for (int32_t m = 1; m <= theirs.MoveCount(); ++m) mine.AddMove(theirs.GetMove(m));
    const TResultTriple other0 = theirs.GetStats(0);
    // A target with a game count keeps it in the second counter of triple 0. If the source has
    // only full statistics, its triple is summed: (5, 3, 2) is stored as 10.
    if (a & kPartGameCount) {
        TResultTriple t = mine.GetStats(0);
        if (b & kPartGameCount)
            t.second = other0.second;
        else if (b & kPartStats)
            t.second = other0.first + other0.second + other0.third;
        mine.SetStats(0, t);
    } else if (a & kPartStats) {
        if (b & kPartGameCount) {
            TResultTriple t = mine.GetStats(0);
            t.second = other0.second;
            mine.SetStats(0, t);
        } else if (b & kPartStats) {
            mine.SetStats(0, other0);
        }
    }
    // Clearing before the union makes the target's set equal to the source's instead of adding to
    // what it held.
    if ((both & kPartSetA) && mine.SetA() && theirs.SetA()) {
        mine.SetA()->Clear();
        mine.SetA()->Union(*theirs.SetA());
    }
    if ((both & kPartSetB) && mine.SetB() && theirs.SetB()) {
        mine.SetB()->Clear();
        mine.SetB()->Union(*theirs.SetB());
    }
    if (both & kPartPlies)
        for (int32_t i = 0; i < theirs.PlyCount(); ++i) mine.AddPly(theirs.GetPly(i));
    // Here the two sides need not share the same part: either kind of statistics on each side is
    // enough. Triple 0 is written again and replaces what was set above.
    if ((a & (kPartStats | kPartMoveTriples)) && (b & (kPartStats | kPartMoveTriples))) {
        mine.SetStats(0, theirs.GetStats(0));
        for (int32_t m = 1; m <= theirs.MoveCount() && m <= mine.MoveCount(); ++m)
            mine.SetStats(m, theirs.GetStats(m));
    }
    if (both & kPartTexts)
        for (int32_t item = 0; item <= theirs.MoveCount(); ++item)
            mine.Texts().MergeItem(item, theirs.Texts(), item);
    if ((both & kPartLine) && theirs.HasLine() && theirs.Line()) mine.SetLine(*theirs.Line());
    if (both & kPartValues)
        for (int32_t m = 0; m <= theirs.MoveCount(); ++m) mine.SetMoveValue(m, theirs.GetMoveValue(m));
    if (both & kPartEval)
        for (int32_t m = 0; m <= theirs.MoveCount(); ++m) mine.SetMoveEval(m, theirs.GetMoveEval(m));
    if (both & kPartMoveFlags)
        for (int32_t m = 1; m <= theirs.MoveCount(); ++m) mine.SetMoveFlag(m, theirs.GetMoveFlag(m));
    mine.SetModified();
}

}  // namespace arbor

// TChessRec: record operations, merging and the text form (the stored form
// is in TChessRecPacking.cpp).
#include "trees/TChessRec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "chess/GameData.h"
#include "chess/Squares.h"
#include "trees/LineGameData.h"

namespace vqtrees {

using vqchess::TGenerator;
using vqchess::TLine;
using vqchess::TMoveCode;

namespace {

// Lines merged into a record stay below these sizes.
constexpr int64_t kMaxMergedEntries = 4000;
constexpr int64_t kMaxMergedText = 8000;

// The table is built once, on the first call, and shared afterwards. Level 0 is 1024, and 32
// levels up multiply the value by 2^5 = 32, so level 32 is 32768.
const std::array<int64_t, 64>& LevelValues() {
    static const std::array<int64_t, 64> values = [] {
        std::array<int64_t, 64> v{};
        for (int k = 0; k < 64; ++k)
            v[static_cast<size_t>(k)] = std::llround(1024.0 * std::exp2(5.0 * k / 32.0));
        return v;
    }();
    return values;
}

constexpr std::string_view kPieceLetters = " PNBRQKR";

}  // namespace

// A level outside 0..63, such as the -1 of cleared details, gives -1. That is below the smallest
// table value of 1024, so a missing level loses every comparison with a real one.
int64_t EvalLevelValue(int32_t level) {
    return level >= 0 && level < 64 ? LevelValues()[static_cast<size_t>(level)] : -1;
}

int32_t QuantizeEvalValue(int64_t value) {
    if (value == -1) return -1;
    const auto& v = LevelValues();
    // The search starts at level 1, so level 0 is never returned. The match must be strictly
    // greater: 1024 gives level 1, which reads back as 1141, and 32768 gives level 33, not 32.
    // Anything below 1141 except -1, zero included, also ends at level 1.
    const auto it = std::upper_bound(v.begin() + 1, v.end(), value);
    return it == v.end() ? 63 : static_cast<int32_t>(it - v.begin());
}

int32_t EngineTextIndex(std::string_view text) {
    // This test has to come first: the unused slots hold an empty text, so an empty argument would
    // otherwise match slot 1.
    if (text.empty()) return -1;
    for (int32_t slot = 0; slot < 256; ++slot)
        if (EngineText(slot) == text) return slot;
    return -1;
}

std::string_view EngineText(int32_t slot) {
    return slot == 0 ? "Crafty" : "";
}

// ---- life cycle

TChessRec::TChessRec(uint32_t partFlags, bool ownGenerator, int32_t range, uint32_t readMask, TFlavor flavor)
    : flavor_(flavor) {
    partFlags_ = partFlags;
    // Limits the read mask to parts the kind has, so GetText cannot be asked for a part that the
    // record does not store.
    readMask_ = partFlags & readMask;
    // Parts the kind lacks stay null, and the other methods test the pointer before they use one.
    if (partFlags & kPartIndexSet) indexSet_ = std::make_unique<TIndexSet>();
    if (partFlags & kPartSetA) setA_ = std::make_unique<TNumSet>(range);
    if (partFlags & kPartSetB) setB_ = std::make_unique<TNumSet>(range);
    if (ownGenerator) {
        ownGenerator_ = std::make_unique<TGenerator>();
        ownGenerator_->BoardBlock() = vqchess::InitialBoardBlock();
        generator_ = ownGenerator_.get();
    }
    texts_.Clear(0);
    Reset();
}

TChessRec::~TChessRec() = default;

// Only the counts and the entries of item 0 are reset. Old moves, codes and plies stay in their
// arrays but lie beyond the counts, and AddMove initialises each slot again as it takes it. The
// line object is emptied and kept for reuse.
void TChessRec::ClearContents() {
    moveCount_ = 0;
    texts_.Clear(0);
    if (indexSet_) indexSet_->Clear();
    index_ = kNoIndex;
    plyCount_ = 0;
    ClearMoveData(0);
    if (setA_) setA_->Clear();
    if (setB_) setB_->Clear();
    if (line_) line_->Clear();
    hasSquares_ = false;
    squares_ = {};
    moveFlags_ = {};
}

void TChessRec::Reset() {
    ClearContents();
    headPacked_ = false;
    TStdRec::Reset();
}

// The texts keep a modified state of their own, so both have to be asked here and both cleared in
// ClearModified; otherwise a cleared record would still report a change.
bool TChessRec::GetModified() const {
    return TStdRec::GetModified() || texts_.Modified();
}

void TChessRec::ClearModified() {
    TStdRec::ClearModified();
    texts_.ClearModified();
}

// Asking for the generator before one was given creates an own one at the initial position. From
// then on TakePosition copies positions into it instead of pointing at the caller's.
TGenerator& TChessRec::Generator() {
    if (!generator_) {
        ownGenerator_ = std::make_unique<TGenerator>();
        ownGenerator_->BoardBlock() = vqchess::InitialBoardBlock();
        generator_ = ownGenerator_.get();
    }
    return *generator_;
}

void TChessRec::TakePosition(TGenerator& position) {
    if (ownGenerator_) {
        // The record's own position is taken as it stands.
        if (&position != ownGenerator_.get()) ownGenerator_->AssignPosition(position);
    } else {
        // Only the address is kept, so later changes to the caller's generator are seen by this
        // record.
        generator_ = &position;
    }
    // Entries after the last move are set when a move takes them.
    const auto used = static_cast<std::ptrdiff_t>(moveCount_) + 1;
    // Move-index codes depend on the position, so the cached ones are dropped here and CodeOf
    // computes them again on demand. The fill covers entries 0..moveCount_.
    std::fill(codes_.begin(), codes_.begin() + used, kNoCode);
    std::fill(readForm_.begin(), readForm_.begin() + used, uint8_t{0});
}

// ---- moves

int32_t TChessRec::FindMove(TMoveCode move) const {
    if (vqchess::MoveIsNull(move)) return 0;
    for (int32_t m = 1; m <= moveCount_; ++m)
        if (vqchess::SameMove(moves_[m], move)) return m;
    return -1;
}

int32_t TChessRec::AddMove(TMoveCode move) {
    const int32_t found = FindMove(move);
    // The sign carries the outcome: a move already held as number 3 returns -3. The null move is
    // found as 0, so it returns 0 and is never stored.
    if (found >= 0) return -found;
    if (moveCount_ >= kMaxMoves) return 0;
    const int32_t m = ++moveCount_;
    moves_[m] = move;
    // The slot may still hold data of a move from before a reset, so the code, the read mark, the
    // values, the triple and the flag bit are all set afresh.
    codes_[m] = kNoCode;
    readForm_[m] = 0;
    ClearMoveData(m);
    moveFlags_[static_cast<size_t>((m - 1) / 32)] &= ~(1u << ((m - 1) % 32));
    SetModified();
    texts_.SetCount(moveCount_);
    return m;
}

TMoveCode TChessRec::GetMove(int32_t n) const {
    return ValidMove(n) ? moves_[n] : vqchess::NullMove;
}

uint16_t TChessRec::MoveCode(TMoveCode move) {
    return static_cast<uint16_t>(Generator().MoveIndexCode(move));
}

// Move n has bit (n - 1) % 32 of word (n - 1) / 32: move 33 is bit 0 of word 1. Five words cover
// the 160 moves.
bool TChessRec::GetMoveFlag(int32_t n) const {
    return ValidMove(n) && (moveFlags_[static_cast<size_t>((n - 1) / 32)] >> ((n - 1) % 32) & 1) != 0;
}

void TChessRec::SetMoveFlag(int32_t n, bool on) {
    if (!ValidMove(n)) return;
    uint32_t& word = moveFlags_[static_cast<size_t>((n - 1) / 32)];
    const uint32_t bit = 1u << ((n - 1) % 32);
    word = on ? word | bit : word & ~bit;
}

// ---- values and evaluations

int32_t TChessRec::GetMoveValue(int32_t n) const {
    return ValidItem(n) ? values_[n] : -1;
}

void TChessRec::SetMoveValue(int32_t n, int32_t value) {
    if (!ValidItem(n)) return;
    if (values_[n] != value) MarkModified(kPartValues);
    values_[n] = value;
    // The details described the value being replaced, so they go even when the number is the same.
    // A caller that sets both must call SetMoveValue first and SetMoveEval after it.
    evals_[n] = TEvalDetails{};
    MarkModified(kPartEval);
}

void TChessRec::SetMoveEval(int32_t n, const TEvalDesc& eval) {
    if (!ValidItem(n)) return;
    // The value is kept only as its level, so GetMoveEval returns the level's value and not the
    // one passed in: 1024 comes back as 1141. An engine text outside the table is stored as -1 and
    // comes back empty.
    evals_[n].level = QuantizeEvalValue(eval.value);
    evals_[n].depth = eval.depth;
    evals_[n].engine = EngineTextIndex(eval.engine);
    MarkModified(kPartEval);
}

TEvalDesc TChessRec::GetMoveEval(int32_t n) const {
    TEvalDesc d;
    if (!ValidItem(n)) return d;
    d.value = EvalLevelValue(static_cast<int32_t>(evals_[n].level));
    d.depth = evals_[n].depth;
    d.engine = std::string(EngineText(evals_[n].engine));
    return d;
}

// ---- statistics

TResultTriple TChessRec::GetStats(int32_t n) const {
    return ValidItem(n) ? triples_[n] : TResultTriple{};
}

void TChessRec::SetStats(int32_t n, const TResultTriple& triple) {
    if (ValidItem(n))
        triples_[n] = {SaturatedCounter(triple.first), SaturatedCounter(triple.second),
                       SaturatedCounter(triple.third)};
}

void TChessRec::AddMoveStatA(int32_t n, int32_t k) {
    // The sum is formed in 64 bits so that it cannot overflow before it is clamped to 0..0xFFFFFF.
    // A negative k therefore stops at 0.
    if (ValidItem(n)) triples_[n].first = SaturatedCounter(int64_t{triples_[n].first} + k);
}

void TChessRec::AddMoveStatB(int32_t n, int32_t k) {
    if (ValidItem(n)) triples_[n].second = SaturatedCounter(int64_t{triples_[n].second} + k);
}

void TChessRec::AddMoveStatC(int32_t n, int32_t k) {
    if (ValidItem(n)) triples_[n].third = SaturatedCounter(int64_t{triples_[n].third} + k);
}

void TChessRec::AddStats(int32_t n, const TResultTriple& triple) {
    if (ValidItem(n)) AddTriple(triples_[n], triple);
}

// ---- plies, index, squares

bool TChessRec::AddPly(int32_t ply) {
    // The count test also protects the shift below, which writes one entry past the present end.
    if (ply < 0 || ply > kMaxPly || plyCount_ >= kMaxPlies) return false;
    const auto end = plies_.begin() + plyCount_;
    // One binary search finds both a duplicate and the place that keeps the list sorted. Adding 5
    // to {3, 9} stops at 9, moves it up one and puts 5 in between.
    const auto at = std::lower_bound(plies_.begin(), end, ply);
    if (at != end && *at == ply) return false;
    std::move_backward(at, end, end + 1);
    *at = static_cast<uint16_t>(ply);
    ++plyCount_;
    MarkModified(kPartPlies);
    return true;
}

void TChessRec::SetIndex(int32_t index) {
    // 500 is refused along with the larger numbers because the stored form uses it as a mark, not
    // as an index.
    index_ = index >= 0 && index < kIndexWithSet ? index : kNoIndex;
}

void TChessRec::SetSquares(int from, int to, int piece1, int piece2) {
    // The mask 0x77 keeps the two 3-bit coordinates of a 0x88 square, and 0x17 keeps the type bits
    // and the colour bit of a piece.
    squares_ = {static_cast<uint8_t>(from & 0x77), static_cast<uint8_t>(to & 0x77),
                static_cast<uint8_t>(piece1 & 0x17), static_cast<uint8_t>(piece2 & 0x17)};
    hasSquares_ = true;
}

// ---- line

bool TChessRec::HasLine() const {
    // The pointer alone does not answer this, since a cleared line stays allocated.
    return line_ && (line_->LastIndex() > 1 || line_->Annotations().Length() > 1);
}

// The flavour matters only when the line is created; an existing line is cleared and returned as
// the same object.
TLine& TChessRec::NewLine() {
    if (!line_)
        line_ = flavor_ == TFlavor::Library ? std::make_unique<TLine>(vqchess::kTreeBuild)
                                            : std::make_unique<TLine>();
    else
        line_->Clear();
    return *line_;
}

void TChessRec::SetLine(const vqchess::ObjPos& game) {
    TLine& line = NewLine();
    vqchess::TGameData data;
    LineGetGameData(game, data);
    LineLoadGameData(line, data);
}

// ---- permutations

bool TChessRec::ValidPermutation(std::span<const int32_t> p) const {
    // Entry 0 is unused but must be there, so p needs at least moveCount_ + 1 entries. Only the
    // range of each entry is checked, not repetition: the caller must pass a true permutation, or
    // one move would be copied twice and another lost.
    if (p.size() <= static_cast<size_t>(moveCount_)) return false;
    for (int32_t q = 1; q <= moveCount_; ++q)
        if (!ValidMove(p[static_cast<size_t>(q)])) return false;
    return true;
}

namespace {

// Entries 1..count of a take their old entries p[q]; only those are copied.
template <class T, size_t N>
void Permute(std::array<T, N>& a, std::span<const int32_t> p, int32_t count) {
    // The entries are moved as raw bytes, which the language allows only for trivially copyable
    // types.
    static_assert(std::is_trivially_copyable_v<T>);
    alignas(T) unsigned char old[sizeof(T) * N];
    // Entry 0 is copied too, so that old entry p[q] lies at offset p[q]. With p = {0, 3, 1, 2},
    // entry 1 takes old 3, entry 2 old 1 and entry 3 old 2.
    std::memcpy(old, a.data(), sizeof(T) * (static_cast<size_t>(count) + 1));
    for (int32_t q = 1; q <= count; ++q)
        std::memcpy(&a[static_cast<size_t>(q)],
                    old + sizeof(T) * static_cast<size_t>(p[static_cast<size_t>(q)]), sizeof(T));
}

}  // namespace

// The cached code and read mark belong to the move, so they travel with it. Values, triples and
// flags stay where they are: a caller that uses the separate methods must apply the same p to
// each, or use PermuteMoveData.
void TChessRec::PermuteMoves(std::span<const int32_t> p) {
    if (!ValidPermutation(p)) return;
    Permute(moves_, p, moveCount_);
    Permute(codes_, p, moveCount_);
    Permute(readForm_, p, moveCount_);
    SetModified();
}

void TChessRec::PermuteMoveValues(std::span<const int32_t> p) {
    if (!ValidPermutation(p)) return;
    Permute(values_, p, moveCount_);
    Permute(evals_, p, moveCount_);
    SetModified();
}

void TChessRec::PermuteMoveStats(std::span<const int32_t> p) {
    if (!ValidPermutation(p)) return;
    Permute(triples_, p, moveCount_);
    // A written form is valid only for its own triple, so moving the two together keeps it usable.
    Permute(forms_, p, moveCount_);
    SetModified();
}

void TChessRec::PermuteFlagBits(std::span<const int32_t> p) {
    // The new bits are collected apart because GetMoveFlag still reads the old ones during the
    // loop. Nothing is checked here; the callers have validated p.
    std::array<uint32_t, 5> flags{};
    for (int32_t q = 1; q <= moveCount_; ++q)
        if (GetMoveFlag(p[static_cast<size_t>(q)]))
            flags[static_cast<size_t>((q - 1) / 32)] |= 1u << ((q - 1) % 32);
    moveFlags_ = flags;
}

void TChessRec::PermuteMoveFlags(std::span<const int32_t> p) {
    if (!ValidPermutation(p)) return;
    PermuteFlagBits(p);
    SetModified();
}

namespace {

// Entries moved[0..k-1] of a take their old entries p[q]; the others keep
// theirs (p[q] = q). The entries read are kept before any is written.
template <class T, size_t N>
void PermuteMoved(std::array<T, N>& a, std::span<const int32_t> p, const int32_t* moved, int32_t k) {
    static_assert(std::is_trivially_copyable_v<T>);
    alignas(T) unsigned char old[sizeof(T) * N];
    for (int32_t i = 0; i < k; ++i) {
        // Each source is saved at its own old index, so the second loop can fetch it by p[q]
        // whatever the order of writing. In a permutation the sources of moved entries are
        // themselves moved entries, so k copies are enough.
        const auto from = static_cast<size_t>(p[static_cast<size_t>(moved[i])]);
        std::memcpy(old + sizeof(T) * from, &a[from], sizeof(T));
    }
    for (int32_t i = 0; i < k; ++i) {
        const auto q = static_cast<size_t>(moved[i]);
        std::memcpy(&a[q], old + sizeof(T) * static_cast<size_t>(p[q]), sizeof(T));
    }
}

}  // namespace

void TChessRec::PermuteMoveData(std::span<const int32_t> p) {
    if (!ValidPermutation(p)) return;
    // Only the moves that change place are copied.
    std::array<int32_t, kMaxMoves> moved;
    int32_t k = 0;
    // Swapping moves 2 and 4 of a longer list gives moved = {2, 4} and k = 2; the identity gives k
    // = 0 and the array passes below copy nothing.
    for (int32_t q = 1; q <= moveCount_; ++q)
        if (p[static_cast<size_t>(q)] != q) moved[static_cast<size_t>(k++)] = q;
    PermuteMoved(moves_, p, moved.data(), k);
    PermuteMoved(codes_, p, moved.data(), k);
    PermuteMoved(readForm_, p, moved.data(), k);
    PermuteMoved(values_, p, moved.data(), k);
    PermuteMoved(evals_, p, moved.data(), k);
    PermuteMoved(triples_, p, moved.data(), k);
    PermuteMoved(forms_, p, moved.data(), k);
    PermuteFlagBits(p);
    SetModified();
}

// ---- merging

void TChessRec::CopyEvalItem(int32_t n, const TChessRec& other, int32_t otherN) {
    values_[n] = other.values_[otherN];
    evals_[n] = other.evals_[otherN];
}

void TChessRec::MergeEvalItem(int32_t n, const TChessRec& other, int32_t otherN) {
    if (other.values_[otherN] == -1) return;
    const TEvalDetails& mine = evals_[n];
    const TEvalDetails& theirs = other.evals_[otherN];
    // Depth decides before level: depth 12 beats depth 10 whatever the levels are. At equal depth
    // a missing level counts as -1 and loses to a real one, and a full tie keeps this record's
    // evaluation.
    if (values_[n] == -1 || theirs.depth > mine.depth ||
        (theirs.depth == mine.depth && EvalLevelValue(static_cast<int32_t>(theirs.level)) >
                                           EvalLevelValue(static_cast<int32_t>(mine.level))))
        CopyEvalItem(n, other, otherN);
}

void TChessRec::MergeLine(TChessRec& other) {
    if (!other.HasLine() || !(partFlags_ & kPartLine)) return;
    if (!line_) NewLine();
    TLine& mine = *line_;
    TLine& theirs = *other.line_;
    // The last index is one less than the number of entries, hence the + 1 for each line. Two
    // lines of 2000 entries make 4000, which is not below the limit, so nothing is merged; a line
    // is taken whole or not at all.
    const int64_t entries = int64_t{mine.LastIndex()} + 1 + theirs.LastIndex() + 1;
    const int64_t text = int64_t{mine.Annotations().Length()} - 1 + theirs.Annotations().Length() - 1;
    if (entries < kMaxMergedEntries && text < kMaxMergedText) mine.MergeGame(theirs);
}

void TChessRec::MergeFrom(TStdRec& otherRec) {
    auto* p = dynamic_cast<TChessRec*>(&otherRec);
    if (!p) {
        TStdRec::MergeFrom(otherRec);
        return;
    }
    TChessRec& other = *p;
    // Per-move statistics and evaluations are merged only when both kinds have the part.
    const uint32_t both = partFlags_ & other.partFlags_;

    for (int32_t om = 1; om <= other.moveCount_; ++om) {
        int32_t m = FindMove(other.moves_[om]);
        if (m < 0) {
            if (moveCount_ >= kMaxMoves) break;
            m = AddMove(other.moves_[om]);
            if (m <= 0) continue;
            // AddMove has just cleared the slot, so the other record's triple is copied; a move
            // held by both records has its triples added instead.
            if (both & kPartStats) triples_[m] = other.triples_[om];
            if (both & kPartEval) CopyEvalItem(m, other, om);
        } else if (m > 0) {
            if (both & kPartStats) AddTriple(triples_[m], other.triples_[om]);
            if (both & kPartEval) MergeEvalItem(m, other, om);
        }
    }
    MarkModified(1 | kPartStats);

    // This is a numeric comparison, not a bit test: a kind with any part at 0x40 or above passes,
    // for example 0x101, while the move list alone, 0x1, does not.
    if (partFlags_ >= kPartStats || other.partFlags_ >= kPartStats) {
        const TResultTriple& t = other.triples_[0];
        AddTriple(triples_[0], t);
        if (t.first + t.second + t.third > 0) MarkModified(kPartStats);
    }

    // The length before merging is kept so that the texts are marked modified only when it has
    // changed.
    const int32_t textLength = texts_.Length();
    texts_.MergeItem(0, other.texts_, 0);
    for (int32_t om = 1; om <= other.moveCount_; ++om) {
        if (!other.texts_.HasItem(om)) continue;
        // A move can have different numbers in the two records, so its number here is looked up by
        // the move itself. This pass follows the one that adds moves, so new moves are found as
        // well; a result of 0 or -1 is left out.
        if (const int32_t m = FindMove(other.moves_[om]); m > 0) texts_.MergeItem(m, other.texts_, om);
    }
    if (texts_.Length() != textLength) MarkModified(kPartTexts);

    if ((both & kPartEval) && other.values_[0] >= 0) MergeEvalItem(0, other, 0);

    if (setA_ && other.setA_) {
        setA_->Union(*other.setA_);
        MarkModified(kPartSetA);
    }

    MergeLine(other);
}

// ---- text form

std::string TChessRec::StatsText(const TResultTriple& t) const {
    // The text order differs from the storage order: wins, draws, losses. The triple {5, 10, 3} is
    // written as "/+10=5-3/".
    return "/+" + std::to_string(t.second) + "=" + std::to_string(t.first) + "-" + std::to_string(t.third) +
           "/";
}

std::string TChessRec::ItemTexts(int32_t item) const {
    std::string text = " \"";
    const int32_t count = texts_.GetItemInfo(item).count;
    // Texts are numbered from 1 and joined without a separator. An item without texts still yields
    // an empty pair of quotes.
    for (int32_t i = 1; i <= count; ++i) text += texts_.GetTextData(item, i);
    return text + "\"";
}

std::string TChessRec::GetText() {
    const uint32_t mask = readMask_;
    std::string text;
    // The plies are written whenever there are any, without asking the read mask, unlike the parts
    // below. Plies 3 and 17 give " ^3,17".
    if (plyCount_ > 0) {
        text += " ^";
        for (int32_t i = 0; i < plyCount_; ++i) text += (i ? "," : "") + std::to_string(plies_[i]);
    }
    if ((mask & kPartSquares) && hasSquares_) {
        // Only the type bits select the letter, so the colour does not show, and type 0 prints a
        // blank.
        text += " *" + vqchess::SquareName(squares_[0]) + "-" + vqchess::SquareName(squares_[1]) + "x" +
                kPieceLetters[squares_[2] & 7] + "=" + kPieceLetters[squares_[3] & 7];
    }
    const std::string blank = flavor_ == TFlavor::Library ? " " : "";
    if (mask & kPartStats)
        text += blank + StatsText(triples_[0]);
    else if (mask & kPartGameCount)
        text += blank + "/" + std::to_string(triples_[0].second) + "/";
    if (mask & kPartIndex) {
        text += " {" + (index_ != kNoIndex ? EcoIndexToText(index_) : std::string("???"));
        if ((mask & kPartIndexSet) && indexSet_ && indexSet_->Count() > 0)
            text += "(" + indexSet_->ToEcoText() + ")";
        text += "}";
    }
    if ((mask & kPartValues) && values_[0] >= 0) text += " (" + std::to_string(values_[0]) + ")";
    if (mask & kPartTexts) text += ItemTexts(0);
    if (mask & kPartMoveList) {
        for (int32_t m = 1; m <= moveCount_; ++m) {
            text += " " + vqchess::MoveToText(moves_[m]);
            if (GetMoveFlag(m)) text += "*";
            if (mask & (kPartStats | kPartMoveTriples)) text += " " + StatsText(triples_[m]);
            if ((mask & kPartValues) && values_[m] >= 0) text += " (" + std::to_string(values_[m]) + ")";
            if (mask & kPartTexts) text += ItemTexts(m);
            // Semicolons stand between moves and a full stop ends the list, so a record without
            // moves still writes ".".
            if (m < moveCount_) text += ";";
        }
        text += ".";
    }
    if ((mask & kPartSetA) && setA_) text += "[" + setA_->ToText() + "]";
    if ((mask & kPartSetB) && setB_) text += "+[" + setB_->ToText() + "]";
    if ((mask & kPartLine) && HasLine()) text += " <" + line_->GetMovesText() + ">";
    return text;
}

}  // namespace vqtrees

// TChessRec: record operations, the packed head and tail, and the text form.
#include "trees/TChessRec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chess/GameData.h"
#include "chess/Squares.h"
#include "trees/GameLineCoder.h"
#include "trees/LineGameData.h"

namespace vqtrees {

using vqchess::TGenerator;
using vqchess::TLine;
using vqchess::TMoveCode;

namespace {

constexpr int32_t kIndexBits = 9;
constexpr int32_t kIndexWithSet = 500;

// Header bits, patched into the first byte of a packed record.
constexpr uint32_t kHeaderSetAFull = 1;
constexpr uint32_t kHeaderPliesLong = 2;
constexpr uint32_t kHeaderCountLong = 4;

// Lines merged into a record stay below these sizes.
constexpr int64_t kMaxMergedEntries = 4000;
constexpr int64_t kMaxMergedText = 8000;

// Small triples: code k (0..14) -> first, second, third.
constexpr std::array<std::array<uint8_t, 3>, 15> kSmallTriples = {{{0, 0, 0},
                                                                   {0, 2, 1},
                                                                   {2, 0, 0},
                                                                   {1, 2, 1},
                                                                   {1, 1, 0},
                                                                   {2, 1, 0},
                                                                   {0, 2, 0},
                                                                   {1, 2, 0},
                                                                   {2, 2, 0},
                                                                   {2, 2, 1},
                                                                   {1, 0, 1},
                                                                   {2, 0, 1},
                                                                   {0, 1, 1},
                                                                   {1, 1, 1},
                                                                   {2, 1, 1}}};
constexpr uint32_t kTripleEscape = 15;

// Code of a small triple by first * 6 + second * 2 + third; -1 for the
// triples of one game, which have a 2-bit form.
constexpr auto kSmallTripleCodes = [] {
    std::array<int8_t, 18> codes{};
    for (auto& c : codes) c = -1;
    for (size_t k = 0; k < kSmallTriples.size(); ++k) {
        const auto& t = kSmallTriples[k];
        codes[static_cast<size_t>(t[0] * 6 + t[1] * 2 + t[2])] = static_cast<int8_t>(k);
    }
    return codes;
}();

const std::array<int64_t, 64>& LevelValues() {
    static const std::array<int64_t, 64> values = [] {
        std::array<int64_t, 64> v{};
        for (int k = 0; k < 64; ++k)
            v[static_cast<size_t>(k)] = std::llround(1024.0 * std::exp2(5.0 * k / 32.0));
        return v;
    }();
    return values;
}

int32_t ClampCounter(int32_t c) {
    return std::clamp(c, 0, TChessRec::kMaxCounter);
}

void WriteCounter(TBitStream& s, int32_t value) {
    const auto c = static_cast<uint32_t>(ClampCounter(value));
    if (c < 3) {
        s.WriteBits(c, 2);
    } else if (c < 16) {
        s.WriteBits(3 | c << 2, 6);
    } else if (c < 272) {
        s.WriteBits(3, 6);
        s.WriteBits(c - 16, 8);
    } else if (c < 65536) {
        s.WriteBits(3 | 1 << 2, 6);
        s.WriteBits(c, 16);
    } else {
        s.WriteBits(3 | 2 << 2, 6);
        s.WriteBits(c, 24);
    }
}

int32_t ReadCounter(TBitStream& s) {
    const uint32_t v = s.ReadBits(2);
    if (v < 3) return static_cast<int32_t>(v);
    switch (const uint32_t w = s.ReadBits(4)) {
        case 0:
            return static_cast<int32_t>(s.ReadBits(8) + 16);
        case 1:
            return static_cast<int32_t>(s.ReadBits(16));
        case 2:
            return static_cast<int32_t>(s.ReadBits(24));
        default:
            return static_cast<int32_t>(w);
    }
}

void WriteTriple(TBitStream& s, const TResultTriple& t) {
    const int32_t f = ClampCounter(t.first), sc = ClampCounter(t.second), th = ClampCounter(t.third);
    if (f + sc + th == 1) {
        s.WriteBits(sc == 1 ? 1 : f == 1 ? 2 : 3, 2);
    } else if (f > 2 || sc > 2 || th > 1) {
        s.WriteBits(kTripleEscape << 2, 6);
        WriteCounter(s, f);
        WriteCounter(s, sc);
        WriteCounter(s, th);
    } else {
        const auto k = static_cast<uint32_t>(kSmallTripleCodes[static_cast<size_t>(f * 6 + sc * 2 + th)]);
        s.WriteBits(k << 2, 6);
    }
}

TResultTriple ReadTriple(TBitStream& s) {
    switch (s.ReadBits(2)) {
        case 1:
            return {0, 1, 0};
        case 2:
            return {1, 0, 0};
        case 3:
            return {0, 0, 1};
        default:
            break;
    }
    const uint32_t k = s.ReadBits(4);
    if (k == kTripleEscape) {
        TResultTriple t;
        t.first = ReadCounter(s);
        t.second = ReadCounter(s);
        t.third = ReadCounter(s);
        return t;
    }
    const auto& small = kSmallTriples[k];
    return {small[0], small[1], small[2]};
}

void AddTriple(TResultTriple& into, const TResultTriple& t) {
    into.first += t.first;
    into.second += t.second;
    into.third += t.third;
}

// 6-bit square: file + 8 * rank; 4-bit piece code: type + 8 * colour.
uint32_t PackSquare(uint8_t sq) {
    return (sq & 7u) | ((sq >> 4) & 7u) << 3;
}
uint32_t PackPiece(uint8_t piece) {
    return (piece & 7u) | ((piece >> 4) & 1u) << 3;
}
uint8_t UnpackSquare(uint32_t v) {
    return static_cast<uint8_t>((v & 7) + 16 * (v >> 3));
}

constexpr std::string_view kPieceLetters = " PNBRQKR";

}  // namespace

int64_t EvalLevelValue(int32_t level) {
    return level >= 0 && level < 64 ? LevelValues()[static_cast<size_t>(level)] : -1;
}

int32_t QuantizeEvalValue(int64_t value) {
    if (value == -1) return -1;
    const auto& v = LevelValues();
    const auto it = std::upper_bound(v.begin() + 1, v.end(), value);
    return it == v.end() ? 63 : static_cast<int32_t>(it - v.begin());
}

int32_t EngineTextIndex(std::string_view text) {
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
    readMask_ = partFlags & readMask;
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

void TChessRec::ClearMoveData(int32_t n) {
    values_[n] = -1;
    evals_[n] = TEvalDetails{};
    triples_[n] = TResultTriple{};
}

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

bool TChessRec::GetModified() const {
    return TStdRec::GetModified() || texts_.Modified();
}

void TChessRec::ClearModified() {
    TStdRec::ClearModified();
    texts_.ClearModified();
}

TGenerator& TChessRec::Generator() {
    if (!generator_) {
        ownGenerator_ = std::make_unique<TGenerator>();
        ownGenerator_->BoardBlock() = vqchess::InitialBoardBlock();
        generator_ = ownGenerator_.get();
    }
    return *generator_;
}

void TChessRec::TakePosition(TGenerator& position) {
    if (ownGenerator_)
        ownGenerator_->AssignPosition(position);
    else
        generator_ = &position;
    codes_.fill(kNoCode);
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
    if (found >= 0) return -found;
    if (moveCount_ >= kMaxMoves) return 0;
    const int32_t m = ++moveCount_;
    moves_[m] = move;
    codes_[m] = kNoCode;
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

uint32_t TChessRec::CodeOf(int32_t n) {
    if (codes_[n] == kNoCode) codes_[n] = MoveCode(moves_[n]);
    return codes_[n];
}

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
    evals_[n] = TEvalDetails{};
    MarkModified(kPartEval);
}

void TChessRec::SetMoveEval(int32_t n, const TEvalDesc& eval) {
    if (!ValidItem(n)) return;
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
    if (ValidItem(n)) triples_[n] = triple;
}

void TChessRec::AddMoveStatA(int32_t n, int32_t k) {
    if (ValidItem(n)) triples_[n].first += k;
}

void TChessRec::AddMoveStatB(int32_t n, int32_t k) {
    if (ValidItem(n)) triples_[n].second += k;
}

void TChessRec::AddMoveStatC(int32_t n, int32_t k) {
    if (ValidItem(n)) triples_[n].third += k;
}

void TChessRec::AddStats(int32_t n, const TResultTriple& triple) {
    if (ValidItem(n)) AddTriple(triples_[n], triple);
}

// ---- plies, index, squares

bool TChessRec::AddPly(int32_t ply) {
    if (ply < 0 || ply > kMaxPly || plyCount_ >= kMaxPlies) return false;
    const auto end = plies_.begin() + plyCount_;
    const auto at = std::lower_bound(plies_.begin(), end, ply);
    if (at != end && *at == ply) return false;
    std::move_backward(at, end, end + 1);
    *at = static_cast<uint16_t>(ply);
    ++plyCount_;
    MarkModified(kPartPlies);
    return true;
}

void TChessRec::SetIndex(int32_t index) {
    index_ = index >= 0 && index < kIndexWithSet ? index : kNoIndex;
}

void TChessRec::SetSquares(int from, int to, int piece1, int piece2) {
    squares_ = {static_cast<uint8_t>(from & 0x77), static_cast<uint8_t>(to & 0x77),
                static_cast<uint8_t>(piece1 & 0x17), static_cast<uint8_t>(piece2 & 0x17)};
    hasSquares_ = true;
}

// ---- line

bool TChessRec::HasLine() const {
    return line_ && (line_->LastIndex() > 1 || line_->Annotations().Length() > 1);
}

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
    if (p.size() <= static_cast<size_t>(moveCount_)) return false;
    for (int32_t q = 1; q <= moveCount_; ++q)
        if (!ValidMove(p[static_cast<size_t>(q)])) return false;
    return true;
}

namespace {

template <class T, size_t N>
void Permute(std::array<T, N>& a, std::span<const int32_t> p, int32_t count) {
    std::array<T, N> old = a;
    for (int32_t q = 1; q <= count; ++q)
        a[static_cast<size_t>(q)] = old[static_cast<size_t>(p[static_cast<size_t>(q)])];
}

}  // namespace

void TChessRec::PermuteMoves(std::span<const int32_t> p) {
    if (!ValidPermutation(p)) return;
    Permute(moves_, p, moveCount_);
    Permute(codes_, p, moveCount_);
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
    SetModified();
}

void TChessRec::PermuteMoveFlags(std::span<const int32_t> p) {
    if (!ValidPermutation(p)) return;
    std::array<uint32_t, 5> flags{};
    for (int32_t q = 1; q <= moveCount_; ++q)
        if (GetMoveFlag(p[static_cast<size_t>(q)]))
            flags[static_cast<size_t>((q - 1) / 32)] |= 1u << ((q - 1) % 32);
    moveFlags_ = flags;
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
    const uint32_t both = partFlags_ & other.partFlags_;

    for (int32_t om = 1; om <= other.moveCount_; ++om) {
        int32_t m = FindMove(other.moves_[om]);
        if (m < 0) {
            if (moveCount_ >= kMaxMoves) break;
            m = AddMove(other.moves_[om]);
            if (m <= 0) continue;
            if (both & kPartStats) triples_[m] = other.triples_[om];
            if (both & kPartEval) CopyEvalItem(m, other, om);
        } else if (m > 0) {
            if (both & kPartStats) AddTriple(triples_[m], other.triples_[om]);
            if (both & kPartEval) MergeEvalItem(m, other, om);
        }
    }
    MarkModified(1 | kPartStats);

    if (partFlags_ >= kPartStats || other.partFlags_ >= kPartStats) {
        const TResultTriple& t = other.triples_[0];
        AddTriple(triples_[0], t);
        if (t.first + t.second + t.third > 0) MarkModified(kPartStats);
    }

    const int32_t textLength = texts_.Length();
    texts_.MergeItem(0, other.texts_, 0);
    for (int32_t om = 1; om <= other.moveCount_; ++om) {
        if (!other.texts_.HasItem(om)) continue;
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

// ---- packing

int32_t TChessRec::IndexSetCount() const {
    if (!indexSet_) return 0;
    const int32_t count = indexSet_->Count();
    if (count == 1 && index_ != kNoIndex && indexSet_->Contains(index_)) return 0;
    return count;
}

int32_t TChessRec::HeadBound() const {
    const int64_t items = int64_t{moveCount_} + 1;
    int64_t bits =
        3 + 10 + 8 + 12 * int64_t{moveCount_} + 96 * items + 2 + 33 + 8 + 8 * kMaxPlies + 40 * items;
    if (indexSet_) bits += 8 * int64_t{indexSet_->PackedSize()} + 16;
    return static_cast<int32_t>(bits / 8 + 16);
}

void TChessRec::WriteHead(TBitStream& s) {
    const uint32_t parts = partFlags_;
    headerBits_ = 0;
    s.WriteBits(0, 3);

    const int32_t setCount = IndexSetCount();
    if (parts & kPartIndex) {
        if (index_ != kNoIndex) {
            s.WriteBits(static_cast<uint32_t>(index_), kIndexBits);
            if (parts & kPartIndexSet) s.WriteBits(setCount > 0, 1);
        } else {
            s.WriteBits(setCount > 0 && (parts & kPartIndexSet) ? kIndexWithSet : kNoIndex, kIndexBits);
        }
    }

    if (moveCount_ <= 3) {
        s.WriteBits(static_cast<uint32_t>(moveCount_), 2);
    } else {
        s.WriteBits(static_cast<uint32_t>(moveCount_), 8);
        headerBits_ |= kHeaderCountLong;
    }
    for (int32_t m = 1; m <= moveCount_; ++m) {
        const uint32_t code = CodeOf(m);
        if (code == 0) packFailed_ = true;
        s.WriteBits(code & 0xFFF, code >> 12);
    }

    if (parts & kPartStats) {
        for (int32_t m = 1; m <= moveCount_; ++m) WriteTriple(s, triples_[m]);
        WriteTriple(s, triples_[0]);
    } else {
        // The read-only kinds are written as they are read.
        if (parts & kPartMoveTriples)
            for (int32_t m = 1; m <= moveCount_; ++m) WriteTriple(s, triples_[m]);
        if (parts & kPartGameCount) WriteCounter(s, triples_[0].second);
    }

    // The reader looks for the set only after an index.
    if ((parts & kPartIndexSet) && (parts & kPartIndex) && setCount > 0) {
        if (setCount == 2 && index_ != kNoIndex && indexSet_->Contains(index_)) {
            const int32_t other =
                indexSet_->GetMember(1) == index_ ? indexSet_->GetMember(2) : indexSet_->GetMember(1);
            s.WriteBits(0, 1);
            s.WriteBits(static_cast<uint32_t>(other), kIndexBits);
        } else {
            s.WriteBits(1, 1);
            if (!indexSet_->WriteToStream(s)) packFailed_ = true;
        }
    }

    if (parts & kPartSetA) {
        if (setA_->Count() == 0) {
            s.WriteBits(0, 1);
        } else if (setA_->Count() == 1) {
            s.WriteBits(1, 1);
            s.WriteBits(static_cast<uint32_t>(setA_->GetMember(1)), static_cast<uint32_t>(setA_->Width()));
        } else {
            headerBits_ |= kHeaderSetAFull;
        }
    }

    if (parts & kPartPlies) {
        const int32_t side = Generator().BoardBlock().Side ? 1 : 0;
        auto stored = [&](int32_t i) {
            return static_cast<uint32_t>(std::clamp((plies_[i] - side + 1) / 2, 0, 255));
        };
        if (plyCount_ == 0) {
            s.WriteBits(0, 1);
        } else if (plyCount_ == 1 && stored(0) <= 31) {
            s.WriteBits(1 | stored(0) << 1, 6);
        } else {
            headerBits_ |= kHeaderPliesLong;
            s.WriteBits(static_cast<uint32_t>(plyCount_), 8);
            for (int32_t i = 0; i < plyCount_; ++i) s.WriteBits(stored(i), 8);
        }
    }

    if (parts & kPartValues) {
        for (int32_t i = 0; i <= moveCount_; ++i) {
            if (values_[i] == -1) {
                s.WriteBits(0, 1);
                continue;
            }
            const auto v = static_cast<uint32_t>(std::clamp(values_[i], 0, 255));
            if (v >= 40 && v <= 70) {
                s.WriteBits(1 | (v - 40) << 1, 6);
            } else {
                s.WriteBits(1 | 31 << 1, 6);
                s.WriteBits(v, 8);
            }
            if (parts & kPartEval) {
                const TEvalDetails& e = evals_[i];
                if (e.depth < 0)
                    s.WriteBits(0, 1);
                else
                    s.WriteBits(1 | static_cast<uint32_t>(std::min(e.depth, 63)) << 1, 7);
                if (e.level < 0 || e.level > 63)
                    s.WriteBits(0, 1);
                else
                    s.WriteBits(1 | static_cast<uint32_t>(e.level) << 1, 9);
                if (e.engine < 0 || e.engine > 255)
                    s.WriteBits(0, 1);
                else
                    s.WriteBits(1 | static_cast<uint32_t>(e.engine) << 1, 9);
            }
        }
    }
}

bool TChessRec::PackHead() {
    WriteToOutput(stream_);
    packFailed_ = stream_.EnsureRoom(HeadBound()) == 2;
    WriteHead(stream_);
    headPacked_ = true;

    hasTexts_ = false;
    if (partFlags_ & kPartTexts)
        for (int32_t item = 0; item <= moveCount_ && !hasTexts_; ++item) hasTexts_ = texts_.HasItem(item);
    hasLine_ = (partFlags_ & kPartLine) && line_ && LineHasItems(*line_);

    if (packFailed_ || stream_.Overrun() || headerBits_ != 0 || hasTexts_ || hasLine_) return false;
    const int32_t size = stream_.SizeInBytes();
    if (size <= 5) return true;
    if (size > 16) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream_.Buffer());
    return std::all_of(bytes + 5, bytes + size, [](uint8_t b) { return b == 0; });
}

int32_t TChessRec::Pack() {
    return PackTail(true);
}

int32_t TChessRec::PackTail(bool version4) {
    if (!headPacked_) PackHead();
    headPacked_ = false;
    TBitStream& s = stream_;
    sectionOffsets_ = {};
    const uint32_t parts = partFlags_;
    bool sound = !packFailed_;

    s.WriteBits(0, 1);
    if (parts & kPartTexts) s.WriteBits(hasTexts_, 1);
    if (parts & kPartLine) s.WriteBits(hasLine_, 1);
    s.AlignToByte();
    if (hasTexts_ && sound) {
        sectionOffsets_[0] = s.SizeInBytes();
        if (texts_.LastItem() != moveCount_) texts_.SetCount(moveCount_);
        sound = texts_.WriteToStream(s);
    }
    if (hasLine_ && sound) {
        s.AlignToByte();
        sectionOffsets_[1] = s.SizeInBytes();
        sound = PackGameLine(s, *line_) > 0;
    }
    s.AlignToByte();
    const int64_t room = 64 + (setA_ ? setA_->PackedSize() : 0) + (setB_ ? setB_->PackedSize() : 0);
    if (sound && s.EnsureRoom(static_cast<int32_t>(room)) == 2) sound = false;
    if ((headerBits_ & kHeaderSetAFull) && sound) {
        sectionOffsets_[2] = s.SizeInBytes();
        sound = setA_->WriteToStream(s);
    }
    if ((parts & kPartSquares) && sound) {
        if (version4) sectionOffsets_[3] = static_cast<int32_t>(s.WordIndex() * 4 + s.BitOffset() / 8);
        if (!hasSquares_) {
            s.WriteBits(0, 1);
        } else {
            s.WriteBits(1, 1);
            s.WriteBits(PackSquare(squares_[0]), 6);
            s.WriteBits(PackSquare(squares_[1]), 6);
            s.WriteBits(PackPiece(squares_[2]), 4);
            s.WriteBits(PackPiece(squares_[3]), 4);
        }
    }
    if ((parts & kPartMoveFlags) && sound) {
        for (int32_t w = 0; w < moveCount_ / 32; ++w) s.WriteBits(moveFlags_[static_cast<size_t>(w)], 32);
        if (const int32_t rest = moveCount_ % 32)
            s.WriteBits(moveFlags_[static_cast<size_t>(moveCount_ / 32)], static_cast<uint32_t>(rest));
    }
    if ((parts & kPartSetB) && sound) sound = setB_->WriteToStream(s);
    if (version4 && sound) s.AlignToEightBytes();
    if (!sound || s.EnsureRoom(0) == 2) return 0;
    reinterpret_cast<uint8_t*>(s.Buffer())[0] |= static_cast<uint8_t>(headerBits_);
    return s.SizeInBytes();
}

// ---- unpacking

bool TChessRec::ReadHead(TBitStream& s, uint32_t& headerBits) {
    const uint32_t parts = partFlags_;
    partsRead_ = 0;
    ClearContents();
    headerBits = s.ReadBits(3);

    bool hasSet = false;
    if (parts & kPartIndex) {
        const uint32_t v = s.ReadBits(kIndexBits);
        if (v > static_cast<uint32_t>(kNoIndex)) return false;
        index_ = v >= static_cast<uint32_t>(kIndexWithSet) ? kNoIndex : static_cast<int32_t>(v);
        partsRead_ |= kPartIndex;
        if (readMask_ == kPartIndex) return !s.Overrun();
        if (parts & kPartIndexSet)
            hasSet = v < static_cast<uint32_t>(kIndexWithSet) ? s.ReadBit() != 0
                                                              : v == static_cast<uint32_t>(kIndexWithSet);
    }

    const uint32_t count = s.ReadBits(headerBits & kHeaderCountLong ? 8 : 2);
    if (count > static_cast<uint32_t>(kMaxMoves)) return false;
    TGenerator& position = Generator();
    for (int32_t m = 1; m <= static_cast<int32_t>(count); ++m) {
        uint32_t code = 0;
        moves_[m] = ReadMoveCode(s, position, true, &code);
        codes_[m] = static_cast<uint16_t>(code);
        ClearMoveData(m);
        moveCount_ = m;
    }
    texts_.Clear(moveCount_);

    if (parts & kPartStats) {
        for (int32_t m = 1; m <= moveCount_; ++m) triples_[m] = ReadTriple(s);
        triples_[0] = ReadTriple(s);
        partsRead_ |= kPartStats;
    } else {
        if (parts & kPartMoveTriples) {
            for (int32_t m = 1; m <= moveCount_; ++m) {
                triples_[m] = ReadTriple(s);
                AddTriple(triples_[0], triples_[m]);
            }
            partsRead_ |= kPartMoveTriples;
        }
        if (parts & kPartGameCount) triples_[0].second = ReadCounter(s);
    }

    if (parts & kPartIndexSet) {
        if (!hasSet) {
            if (index_ != kNoIndex) indexSet_->Include(index_);
        } else if (s.ReadBit()) {
            if (!indexSet_->ReadFromStream(s)) return false;
        } else {
            indexSet_->Include(static_cast<int32_t>(s.ReadBits(kIndexBits)));
            if (index_ != kNoIndex) indexSet_->Include(index_);
        }
    }

    if (parts & kPartSetA) {
        if (!(headerBits & kHeaderSetAFull) && s.ReadBit())
            setA_->Include(static_cast<int32_t>(s.ReadBits(static_cast<uint32_t>(setA_->Width()))));
        partsRead_ |= kPartSetA;
    }

    if (parts & kPartPlies) {
        const int32_t side = position.BoardBlock().Side ? 1 : 0;
        if (headerBits & kHeaderPliesLong) {
            const uint32_t n = s.ReadBits(8);
            if (n > static_cast<uint32_t>(kMaxPlies)) return false;
            for (uint32_t i = 0; i < n; ++i) {
                const auto ply = static_cast<int32_t>(2 * s.ReadBits(8)) + side;
                if (i > 0 && ply <= plies_[i - 1]) return false;
                plies_[i] = static_cast<uint16_t>(ply);
                plyCount_ = static_cast<int32_t>(i + 1);
            }
        } else if (s.ReadBit()) {
            plies_[0] = static_cast<uint16_t>(2 * s.ReadBits(5) + static_cast<uint32_t>(side));
            plyCount_ = 1;
        }
        partsRead_ |= kPartPlies;
    }

    if (parts & kPartValues) {
        for (int32_t i = 0; i <= moveCount_; ++i) {
            if (!s.ReadBit()) continue;
            const uint32_t v = s.ReadBits(5);
            values_[i] = static_cast<int32_t>(v == 31 ? s.ReadBits(8) : v + 40);
            if (parts & kPartEval) {
                TEvalDetails& e = evals_[i];
                if (s.ReadBit()) e.depth = static_cast<int32_t>(s.ReadBits(6));
                if (s.ReadBit()) {
                    const uint32_t level = s.ReadBits(8);
                    e.level = level <= 63 ? static_cast<int64_t>(level) : -1;
                }
                if (s.ReadBit()) e.engine = static_cast<int32_t>(s.ReadBits(8));
            }
        }
    }
    return !s.Overrun();
}

bool TChessRec::ReadTail(TBitStream& s, uint32_t headerBits) {
    const uint32_t parts = partFlags_;
    s.ReadBit();
    const bool texts = (parts & kPartTexts) && s.ReadBit();
    const bool line = (parts & kPartLine) && s.ReadBit();
    s.AlignToByte();
    if (texts) {
        if (!texts_.ReadFromStream(s, moveCount_)) return false;
        partsRead_ |= kPartTexts;
    }
    if (line) {
        s.AlignToByte();
        TLine& l = NewLine();
        TGenerator& position = Generator();
        l.SetStartFromGenerator(position);
        l.StartBlock().SetUp = l.IsInitialPosition() ? 0 : 1;
        if (UnpackGameLine(s, l) != 1) {
            l.Clear();
            return false;
        }
        partsRead_ |= kPartLine;
    }
    s.AlignToByte();
    if (headerBits & kHeaderSetAFull) {
        if (!(parts & kPartSetA) || !setA_->ReadFromStream(s)) return false;
        partsRead_ |= kPartSetA;
    }
    if (parts & kPartSquares) {
        if (s.ReadBit()) {
            squares_[0] = UnpackSquare(s.ReadBits(6));
            squares_[1] = UnpackSquare(s.ReadBits(6));
            squares_[2] = UnpackSquare(s.ReadBits(4));
            squares_[3] = UnpackSquare(s.ReadBits(4));
            hasSquares_ = true;
        }
        partsRead_ |= kPartSquares;
    }
    if (parts & kPartMoveFlags) {
        for (int32_t w = 0; w < moveCount_ / 32; ++w) moveFlags_[static_cast<size_t>(w)] = s.ReadBits(32);
        if (const int32_t rest = moveCount_ % 32)
            moveFlags_[static_cast<size_t>(moveCount_ / 32)] = s.ReadBits(static_cast<uint32_t>(rest));
        partsRead_ |= kPartMoveFlags;
    }
    if (parts & kPartSetB) {
        if (!setB_->ReadFromStream(s)) return false;
        partsRead_ |= kPartSetB;
    }
    return !s.Overrun();
}

bool TChessRec::Unpack() {
    TBitStream s;
    ReadFromInput(s);
    uint32_t headerBits = 0;
    if (!ReadHead(s, headerBits)) return false;
    if (readMask_ == kPartIndex) return true;
    return ReadTail(s, headerBits);
}

bool TChessRec::UnpackInline(uint32_t value, uint8_t extra) {
    std::array<uint32_t, 4> words = {value, extra, 0, 0};
    TBitStream s(words.data());
    s.SetCapacity(static_cast<int32_t>(sizeof(words)));
    uint32_t headerBits = 0;
    return ReadHead(s, headerBits);
}

// ---- text form

std::string TChessRec::StatsText(const TResultTriple& t) const {
    return "/+" + std::to_string(t.first) + "=" + std::to_string(t.second) + "-" + std::to_string(t.third) +
           "/";
}

std::string TChessRec::ItemTexts(int32_t item) const {
    std::string text = " \"";
    const int32_t count = texts_.GetItemInfo(item).count;
    for (int32_t i = 1; i <= count; ++i) text += texts_.GetTextData(item, i);
    return text + "\"";
}

std::string TChessRec::GetText() {
    const uint32_t mask = readMask_;
    std::string text;
    if (plyCount_ > 0) {
        text += " ^";
        for (int32_t i = 0; i < plyCount_; ++i) text += (i ? "," : "") + std::to_string(plies_[i]);
    }
    if ((mask & kPartSquares) && hasSquares_) {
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

// TChessRec: the tree record of one position, the element of every position
// tree and book. It holds the position's moves (at most 160) with per-move
// result triples, values, evaluations and flag bits, the position's own
// totals, an opening-code index and index set, two number sets, a list of
// plies, texts for the position and each move, an optional game line and a
// squares part. The record's kind (its part flags) says which of these a
// tree stores; the packed form is a head (PackHead) and a tail (Pack).
//
// The program and the tree library share the class: the library's flavour
// writes a blank before the position's statistics in the text form and makes
// its game line as the library's line. The library's record adds the
// version-5 tail (arbor/TChessRec5).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chess/ObjPos.h"
#include "chess/TGenerator.h"
#include "chess/TLine.h"
#include "trees/TBitStream.h"
#include "trees/TIndexSet.h"
#include "trees/TNumSet.h"
#include "trees/TStdRec.h"
#include "trees/TTreeAnt.h"

namespace vqtrees {

// Parts of a record kind. The modified bits of a record use the same values
// (1 general, 0x40 statistics, 0x400 set A, 0x800 plies, 0x1000 texts,
// 0x8000 values, 0x80000 evaluations).
enum : uint32_t {
    kPartMoveList = 0x1,        // the text form lists the moves
    kPartStats = 0x40,          // a result triple per move and for the position
    kPartGameCount = 0x80,      // the position's game count alone
    kPartIndex = 0x100,         // opening-code index
    kPartIndexSet = 0x200,      // opening-code index set
    kPartSetA = 0x400,          // number set A
    kPartPlies = 0x800,         // ply list
    kPartTexts = 0x1000,        // texts of the position and the moves
    kPartMoveTriples = 0x2000,  // per-move triples, the totals their sum
    kPartLine = 0x4000,         // game line
    kPartValues = 0x8000,       // a value per move and for the position
    kPartSquares = 0x10000,     // two squares and two piece codes
    kPartMoveFlags = 0x20000,   // a flag bit per move
    kPartSetB = 0x40000,        // number set B
    kPartEval = 0x80000,        // depth, evaluation level and engine per value
};

// An evaluation as callers pass it; -1 means none.
struct TEvalDesc {
    int64_t value = -1;
    int32_t depth = -1;
    std::string engine;
};

// Games drawn, won and lost by the side to move, the side that plays the
// move (for the position: in all games through it). Every path keeps this
// order: the stored files, the library's exports and the database rely on it.
struct TResultTriple {
    int32_t first = 0;   // drawn
    int32_t second = 0;  // won by the side to move
    int32_t third = 0;   // lost by the side to move
    friend bool operator==(const TResultTriple&, const TResultTriple&) = default;
};

// The largest counter a record stores; sums and settings saturate there.
inline constexpr int32_t kMaxResultCounter = 0xFFFFFF;

constexpr int32_t SaturatedCounter(int64_t value) {
    return value < 0 ? 0 : value > kMaxResultCounter ? kMaxResultCounter : static_cast<int32_t>(value);
}

// Adds the games of `t` into `into`, each counter saturating.
inline void AddTriple(TResultTriple& into, const TResultTriple& t) {
    into.first = SaturatedCounter(int64_t{into.first} + t.first);
    into.second = SaturatedCounter(int64_t{into.second} + t.second);
    into.third = SaturatedCounter(int64_t{into.third} + t.third);
}

// The triple of games counted by result class (draws, White's wins, Black's
// wins) for the side to move; each counter saturates.
constexpr TResultTriple TripleOfResults(uint64_t draws, uint64_t whiteWon, uint64_t blackWon,
                                        bool blackToMove) {
    auto counter = [](uint64_t n) {
        return SaturatedCounter(n > uint64_t{kMaxResultCounter} ? kMaxResultCounter
                                                                : static_cast<int64_t>(n));
    };
    return blackToMove ? TResultTriple{counter(draws), counter(blackWon), counter(whiteWon)}
                       : TResultTriple{counter(draws), counter(whiteWon), counter(blackWon)};
}

// Evaluation levels 0..63 stand for round(1024 * 2^(5k/32)).
int64_t EvalLevelValue(int32_t level);
// The smallest level above 0 whose value exceeds the value, 63 when none
// does; -1 for the value -1.
int32_t QuantizeEvalValue(int64_t value);
// The engine-text table has 256 slots; only slot 0 ("Crafty") holds a text.
// -1 for an empty text or one not in the table.
int32_t EngineTextIndex(std::string_view text);
// Empty for an empty slot or one outside the table.
std::string_view EngineText(int32_t slot);

class TChessRec : public TStdRec {
public:
    enum class TFlavor { Program, Library };

    // The written form of a triple that takes the escape: its bits (least
    // significant first) and their number, valid for the triple `of` alone.
    struct TTripleForm {
        TResultTriple of;
        uint32_t width = 0;  // 0: none
        uint64_t low = 0;
        uint64_t high = 0;
    };

    // A record of moves and result triples alone, in the form Unpack reads it
    // back from its packed bytes on the same position (moves 1..count).
    struct TMovesImage {
        int32_t count = 0;
        std::vector<vqchess::TMoveCode> moves;
        std::vector<uint16_t> codes;
        std::vector<TResultTriple> triples;  // 0 the position
        std::vector<TTripleForm> forms;      // as the record's
    };

    static constexpr int32_t kMaxMoves = 160;
    static constexpr int32_t kMaxPlies = 128;
    static constexpr int32_t kMaxPly = 511;
    static constexpr int32_t kNoIndex = 501;
    // Stored in place of an index: no index, but an index set follows.
    static constexpr int32_t kIndexWithSet = 500;
    static constexpr int32_t kMaxCounter = kMaxResultCounter;
    static constexpr uint16_t kNoCode = 0xFFFF;

    // The read mask is the part flags AND readMask; range is the largest
    // member of the number sets. A record that does not own a generator uses
    // the caller's (TakePosition).
    TChessRec(uint32_t partFlags, bool ownGenerator, int32_t range, uint32_t readMask,
              TFlavor flavor = TFlavor::Program);
    ~TChessRec() override;

    std::string GetText() override;
    // Adds another record of the same position into this one.
    void MergeFrom(TStdRec& other) override;
    bool GetModified() const override;
    void ClearModified() override;
    // An empty record; the buffers back at their first size.
    void Reset() override;

    TFlavor Flavor() const { return flavor_; }
    uint32_t ModifiedBits() const { return modified_; }

    // The record's position: its own generator (the position is copied in)
    // or the caller's, which must outlive its use.
    vqchess::TGenerator& Generator();
    void TakePosition(vqchess::TGenerator& position);

    // Packing. PackHead writes the head into the output buffer and says
    // whether the record can be stored inline (its head fits 5 bytes); Pack
    // writes the version-4 tail after it and returns the size in bytes, 0 when
    // the record cannot be packed (a move that is none of the position's
    // moves, a game line the coder cannot write, a stream overflow).
    bool PackHead();
    virtual int32_t Pack();
    // From the input buffer; false for a damaged record, which keeps what was
    // decoded before the fault.
    bool Unpack();
    // A head stored inline: a 32-bit value and a byte.
    bool UnpackInline(uint32_t value, uint8_t extra);
    // Right after a pack that succeeded: what Unpack of the packed bytes would
    // hold, for a kind with statistics whose other parts are the move list,
    // texts, triples or line, none of them written, with at most two moves
    // that Unpack did not read. False for any other record.
    bool ImageOfPacked(TMovesImage& image);
    // The record as Unpack leaves it after reading the bytes of the image.
    void LoadImage(const TMovesImage& image);
    // MergeFrom of two records of moves and result triples given by their
    // packed bytes on the record's position (`mine` unpacked into this
    // record, `theirs` into another), for a kind with statistics whose other
    // parts are the move list, texts, triples or line. The moves are not
    // built: each is held by its move-index code alone (its move null),
    // which is all that Pack writes of it; the record serves one pack and is
    // reset. False, with the record as it was, for bytes that Unpack would
    // not read whole as moves of the position with their triples (texts, a
    // line, a code past its type's moves, a fault) or that exceed 768 bytes.
    bool MergePackedMoves(std::span<const uint8_t> mine, std::span<const uint8_t> theirs);
    // After PackHead: texts or a game line are written.
    bool PacksTextsOrLine() const { return hasTexts_ || hasLine_; }
    // Bits written by the running pack (after PackHead: the head's size).
    int64_t PackedBits() const { return int64_t{stream_.WordIndex()} * 32 + stream_.BitOffset(); }
    // Byte offsets of the tail's texts, line, full set A and squares as the
    // last pack found them (0 when absent).
    int32_t SectionOffset(int32_t i) const { return i >= 0 && i < 4 ? sectionOffsets_[i] : 0; }

    // Moves, numbered from 1.
    int32_t MoveCount() const { return moveCount_; }
    // 0 for the null move, -1 when absent.
    int32_t FindMove(vqchess::TMoveCode move) const;
    // The new move's number; minus its number when present; 0 when the
    // record is full or the move is the null move.
    int32_t AddMove(vqchess::TMoveCode move);
    vqchess::TMoveCode GetMove(int32_t n) const;
    // Move-index code on the record's position: bits 0..11 the code, 12..15
    // its width; 0 when the move is none of the position's moves.
    uint16_t MoveCode(vqchess::TMoveCode move);
    bool GetMoveFlag(int32_t n) const;
    void SetMoveFlag(int32_t n, bool on);

    // Values and evaluations; n = 0 is the position.
    int32_t GetMoveValue(int32_t n) const;
    // A changed value is modified 0x8000; the evaluation details are cleared
    // either way.
    void SetMoveValue(int32_t n, int32_t value);
    void SetMoveEval(int32_t n, const TEvalDesc& eval);
    // The level's value (-1 when none), the depth and the engine text.
    TEvalDesc GetMoveEval(int32_t n) const;

    // Result triples; n = 0 is the position.
    TResultTriple GetStats(int32_t n) const;
    // The triples of the position and moves 1..count.
    std::span<const TResultTriple> MoveTriples() const {
        return {triples_.data(), static_cast<size_t>(moveCount_) + 1};
    }
    void SetStats(int32_t n, const TResultTriple& triple);
    void AddMoveStatA(int32_t n, int32_t k);
    void AddMoveStatB(int32_t n, int32_t k);
    void AddMoveStatC(int32_t n, int32_t k);
    void AddStats(int32_t n, const TResultTriple& triple);

    // Plies in increasing order. False when present, when 128 are held, or
    // outside 0..511.
    bool AddPly(int32_t ply);
    int32_t PlyCount() const { return plyCount_; }
    int32_t GetPly(int32_t i) const { return i >= 0 && i < plyCount_ ? plies_[i] : -1; }

    // Opening-code index 0..499; anything else is none (501).
    int32_t Index() const { return index_; }
    void SetIndex(int32_t index);
    // The parts exist only in kinds that have them.
    TIndexSet* IndexSet() { return indexSet_.get(); }
    TNumSet* SetA() { return setA_.get(); }
    TNumSet* SetB() { return setB_.get(); }
    TTreeAnt& Texts() { return texts_; }

    // Squares in 0x88 form and piece codes (type bits 0-2, colour bit 4).
    void SetSquares(int from, int to, int piece1, int piece2);
    void ClearSquares() { hasSquares_ = false; }
    bool HasSquares() const { return hasSquares_; }
    const std::array<uint8_t, 4>& Squares() const { return squares_; }

    // A line with a move or marker, or with annotations.
    bool HasLine() const;
    vqchess::TLine* Line() { return line_.get(); }
    // The record's line cleared (created when missing).
    vqchess::TLine& NewLine();
    // The record's line becomes a copy of the game.
    void SetLine(const vqchess::ObjPos& game);

    // Move q (1..count) takes the data of old move p[q]; p holds entries
    // 0..count (entry 0 unused) and each p[q] lies in 1..count, else nothing
    // changes. Values carry their evaluation details with them.
    void PermuteMoves(std::span<const int32_t> p);
    void PermuteMoveValues(std::span<const int32_t> p);
    void PermuteMoveStats(std::span<const int32_t> p);
    void PermuteMoveFlags(std::span<const int32_t> p);
    // The four above in one pass (the permutation checked once).
    void PermuteMoveData(std::span<const int32_t> p);

protected:
    // The tail after PackHead; the version-4 form records the squares' offset
    // and pads to 8 bytes.
    int32_t PackTail(bool version4);

private:
    struct TEvalDetails {
        int32_t depth = -1;
        int64_t level = -1;
        int32_t engine = -1;
    };

    bool ValidMove(int32_t n) const { return n >= 1 && n <= moveCount_; }
    bool ValidItem(int32_t n) const { return n >= 0 && n <= moveCount_; }
    bool ValidPermutation(std::span<const int32_t> p) const;
    // The flag bits permuted; p is valid.
    void PermuteFlagBits(std::span<const int32_t> p);
    void MarkModified(uint32_t bits) { modified_ |= bits; }
    void ClearContents();
    void ClearMoveData(int32_t n) {
        values_[n] = -1;
        evals_[n] = TEvalDetails{};
        triples_[n] = TResultTriple{};
    }
    // Members of the index set that the head writes: minus 1 for exactly {index}.
    int32_t IndexSetCount() const;
    int32_t HeadBound() const;
    uint32_t CodeOf(int32_t n) {
        if (codes_[n] == kNoCode) codes_[n] = MoveCode(moves_[n]);
        return codes_[n];
    }
    // Takes the other's evaluation of item otherN into item n when it is
    // better: this has no value, the other is deeper, or as deep with a
    // greater level value.
    void MergeEvalItem(int32_t n, const TChessRec& other, int32_t otherN);
    void CopyEvalItem(int32_t n, const TChessRec& other, int32_t otherN);
    void MergeLine(TChessRec& other);
    std::string StatsText(const TResultTriple& t) const;
    std::string ItemTexts(int32_t item) const;

    void WriteHead(TBitStream& s);
    bool ReadHead(TBitStream& s, uint32_t& headerBits);
    bool ReadTail(TBitStream& s, uint32_t headerBits);

    TFlavor flavor_;
    int32_t index_ = kNoIndex;
    std::unique_ptr<TIndexSet> indexSet_;
    std::unique_ptr<TNumSet> setA_;
    std::unique_ptr<TNumSet> setB_;
    std::array<uint16_t, kMaxPlies> plies_{};
    int32_t plyCount_ = 0;
    std::unique_ptr<vqchess::TLine> line_;
    int32_t moveCount_ = 0;
    std::array<vqchess::TMoveCode, kMaxMoves + 1> moves_{};  // moves 1..count
    std::array<uint8_t, 4> squares_{};
    bool hasSquares_ = false;
    std::array<uint32_t, 5> moveFlags_{};  // bit m - 1 for move m
    std::unique_ptr<vqchess::TGenerator> ownGenerator_;
    vqchess::TGenerator* generator_ = nullptr;
    TTreeAnt texts_;
    std::array<int32_t, kMaxMoves + 1> values_{};
    std::array<TEvalDetails, kMaxMoves + 1> evals_{};
    std::array<TResultTriple, kMaxMoves + 1> triples_{};
    // Forms of triples as last written, moved with their triples; a form
    // whose triple has changed since is written anew.
    std::array<TTripleForm, kMaxMoves + 1> forms_{};
    TBitStream stream_;  // the output while a pack runs
    std::array<int32_t, 4> sectionOffsets_{};
    std::array<uint16_t, kMaxMoves + 1> codes_{};  // cached MoveCode of moves 1..count
    // 1 for a move as Unpack read it on the record's position (its code is codes_).
    std::array<uint8_t, kMaxMoves + 1> readForm_{};
    uint32_t headerBits_ = 0;
    bool headPacked_ = false;
    bool packFailed_ = false;
    bool hasTexts_ = false;
    bool hasLine_ = false;
};

}  // namespace vqtrees

// TChessRec's stored form: the packed head (index, moves, statistics, sets,
// evaluations, plies, squares) and tail (texts, line), written and read
// back whole or from the five inline bytes of an element reference.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "chess/Squares.h"
#include "trees/GameLineCoder.h"
#include "trees/TChessRec.h"

namespace vqtrees {

using vqchess::TGenerator;
using vqchess::TLine;
using vqchess::TMoveCode;

namespace {

// Nine bits hold 0 to 511, which has to cover every index as well as the two marks stored in the
// same field, kNoIndex and kIndexWithSet.
constexpr int32_t kIndexBits = 9;

// Header bits, patched into the first byte of a packed record.
constexpr uint32_t kHeaderSetAFull = 1;
// Set when the plies are stored as an 8-bit count and 8 bits each. The plies then have no leading
// bit, so the reader must test this flag before it reads one.
constexpr uint32_t kHeaderPliesLong = 2;
// Set when the record has more than 3 moves and its count takes 8 bits instead of 2. The count
// comes before everything that depends on it, so the reader needs the header first.
constexpr uint32_t kHeaderCountLong = 4;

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
// The first value past the 15 table codes. After it come three counters in CounterCode's form
// instead of a table entry.
constexpr uint32_t kTripleEscape = 15;

// Code of a small triple by first * 6 + second * 2 + third; -1 for the
// triples of one game, which have a 2-bit form.
constexpr auto kSmallTripleCodes = [] {
    // First and second run over 0..2 and third over 0..1, which gives 3 * 3 * 2 = 18 slots. The
    // table fills 15 of them; the other three are {0, 1, 0}, {1, 0, 0} and {0, 0, 1}.
    std::array<int8_t, 18> codes{};
    for (auto& c : codes) c = -1;
    for (size_t k = 0; k < kSmallTriples.size(); ++k) {
        const auto& t = kSmallTriples[k];
        // For example k = 3 is {1, 2, 1}, so slot 6 + 4 + 1 = 11 gets code 3.
        codes[static_cast<size_t>(t[0] * 6 + t[1] * 2 + t[2])] = static_cast<int8_t>(k);
    }
    return codes;
}();

// Negative counters become 0 and large ones kMaxCounter, so a stored counter can differ from the
// one in memory. The widest code leaves 24 bits for the value, which the maximum must fit.
int32_t ClampCounter(int32_t c) {
    return std::clamp(c, 0, TChessRec::kMaxCounter);
}

// Code of a counter: its bits (least significant first) and their number,
// at most 30 in `width`.
inline uint32_t CounterCode(int32_t value, uint32_t& width) {
    // By the counter's class (below 3, 16, 272, 65536, above): the code's
    // low bits, the shift of the counter after them, what is taken off it.
    static constexpr uint8_t kWidths[5] = {2, 6, 14, 22, 30};
    // The first two bits are the counter itself below 3, and 3 otherwise. The next four are the
    // counter from 3 to 15; as 0, 1 and 2 cannot occur there, they announce 8, 16 or 24 further
    // bits. ReadCounter depends on exactly this split.
    static constexpr uint8_t kLowBits[5] = {0, 3, 3, 3 | 1 << 2, 3 | 2 << 2};
    static constexpr uint8_t kShifts[5] = {0, 2, 6, 6, 6};
    static constexpr uint16_t kTaken[5] = {0, 0, 16, 0, 0};
    const auto c = static_cast<uint32_t>(ClampCounter(value));
    // Each comparison passed moves up one class. 5 gives k = 1 and the code 3 | 5 << 2 in 6 bits;
    // 20 gives k = 2 and 3 | (20 - 16) << 6 in 14 bits; 300 gives k = 3 and 7 | 300 << 6 in 22
    // bits.
    const int k = (c >= 3) + (c >= 16) + (c >= 272) + (c >= 65536);
    width = kWidths[k];
    return kLowBits[k] | (c - kTaken[k]) << kShifts[k];
}

void WriteCounter(TBitStream& s, int32_t value) {
    uint32_t width = 0;
    const uint32_t code = CounterCode(value, width);
    s.WriteBits(code, width);
}

// Fields gathered into 64 bits and written 32 at a time; the stream gets the
// same bits as from one write per field.
class TFieldWriter {
public:
    explicit TFieldWriter(TBitStream& s) : s_(s) {}
    // A field of at most 32 bits; its value's higher bits are dropped.
    void Add(uint32_t value, uint32_t n) {
        // As n is at most 32, the sum passes 64 only when more than 32 bits are waiting, so a full
        // word can go out, and the new field fits after it.
        if (n_ + n > 64) {
            s_.WriteBits(static_cast<uint32_t>(bits_), 32);
            bits_ >>= 32;
            n_ -= 32;
        }
        // The mask matters because fields are joined by OR: a stray high bit would spoil the
        // fields added after this one.
        bits_ |= uint64_t{value & kLowBitMask.m[n]} << n_;
        n_ += n;
    }
    void Flush() {
        // Up to 64 bits may wait while one write takes 32, hence the two steps. Without this call
        // the last fields never reach the stream, so it must come before anything is written to
        // the stream directly.
        if (n_ > 32) {
            s_.WriteBits(static_cast<uint32_t>(bits_), 32);
            bits_ >>= 32;
            n_ -= 32;
        }
        if (n_ > 0) s_.WriteBits(static_cast<uint32_t>(bits_), n_);
        bits_ = 0;
        n_ = 0;
    }

private:
    TBitStream& s_;
    uint64_t bits_ = 0;
    uint32_t n_ = 0;
};

// Undoes CounterCode. After the two bits 3, a nibble of 0 reads 8 bits and adds back the 16 taken
// off, so a stored 4 becomes 20; 1 and 2 read 16 or 24 bits as they are; 3 to 15 is the counter
// itself.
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

// The written form of the triples below the escape, by first * 6 + second * 2
// + third: bits 0..7 the code, 8..15 its width.
constexpr auto kSmallTripleForms = [] {
    std::array<uint16_t, 18> forms{};
    for (int f = 0; f <= 2; ++f) {
        for (int sc = 0; sc <= 2; ++sc) {
            for (int th = 0; th <= 1; ++th) {
                const auto i = static_cast<size_t>(f * 6 + sc * 2 + th);
                // A triple with a single game takes 2 bits: 1 for second, 2 for first, 3 for
                // third. The value 0 is left free to open the longer forms, and this branch also
                // keeps the -1 entries of kSmallTripleCodes from being used.
                if (f + sc + th == 1)
                    forms[i] = static_cast<uint16_t>((sc == 1 ? 1 : f == 1 ? 2 : 3) | 2 << 8);
                else
                    forms[i] =
                        static_cast<uint16_t>(static_cast<uint32_t>(kSmallTripleCodes[i]) << 2 | 6 << 8);
            }
        }
    }
    // For example {1, 2, 1} has code 3, so its form is 3 << 2 = 12 in 6 bits: two zero bits, then
    // the code.
    return forms;
}();

using TTripleForm = TChessRec::TTripleForm;

// Bits v placed at bit `at` (below 96) of the form.
inline void PutFormBits(TTripleForm& form, uint64_t v, uint32_t at) {
    // The form is split over two fields, and shifting a 64-bit value by 64 or more is undefined,
    // so positions from 64 on go to the high part alone.
    if (at >= 64) {
        form.high |= v << (at - 64);
        return;
    }
    form.low |= v << at;
    // Carries over the bits that cross position 64: a 30-bit counter placed at 36 leaves its top 2
    // bits here. At position 0 the shift would be by 64, which is undefined, and nothing crosses
    // anyway.
    if (at > 0) form.high |= v >> (64 - at);
}

// The escape form of a triple whose counters (clamped) are f, sc and th.
[[gnu::noinline]] TTripleForm EscapeForm(const TResultTriple& t, int32_t f, int32_t sc, int32_t th) {
    // CounterCode sets the widths, and each counter's place depends on the widths before it. {3,
    // 0, 0} takes 6 + 6 + 2 + 2 = 16 bits; three counters of 30 bits give the limit of 96.
    uint32_t w1 = 0, w2 = 0, w3 = 0;
    const uint32_t c1 = CounterCode(f, w1), c2 = CounterCode(sc, w2), c3 = CounterCode(th, w3);
    TTripleForm form;
    // The triple is kept unclamped, since WriteTriple compares it with the record's own triple to
    // decide whether the form still holds.
    form.of = t;
    form.width = 6 + w1 + w2 + w3;
    form.low = uint64_t{kTripleEscape} << 2;
    PutFormBits(form, c1, 6);
    PutFormBits(form, c2, 6 + w1);
    PutFormBits(form, c3, 6 + w1 + w2);
    return form;
}

// Inlined into the field loops, which keep the writer's state in registers.
// A triple that takes the escape reuses its form when it has not changed
// since the form was made (a form never made holds a small triple).
template <class Writer>
[[gnu::always_inline]] inline void WriteTriple(Writer& w, const TResultTriple& t, TTripleForm& form) {
    // Clamping comes first so that the size test and the table index only see values from 0 up; a
    // negative counter is written as 0.
    const int32_t f = ClampCounter(t.first), sc = ClampCounter(t.second), th = ClampCounter(t.third);
    if (f <= 2 && sc <= 2 && th <= 1) {
        const uint32_t small = kSmallTripleForms[static_cast<size_t>(f * 6 + sc * 2 + th)];
        w.Add(small & 0xFF, small >> 8);
        return;
    }
    // The comparison is what keeps stored forms correct: a form left from another triple does not
    // match and is made again, so code that changes a triple need not reset its form.
    if (!(form.of == t)) form = EscapeForm(t, f, sc, th);
    const uint32_t n = form.width;
    // Add takes at most 32 bits, so the form goes out in up to three pieces: a width of 50 is
    // written as 32 and 18 bits, a width of 96 as three times 32.
    w.Add(static_cast<uint32_t>(form.low), n < 32 ? n : 32);
    if (n > 32) w.Add(static_cast<uint32_t>(form.low >> 32), n < 64 ? n - 32 : 32);
    if (n > 64) w.Add(static_cast<uint32_t>(form.high), n - 64);
}

// Two bits decide first: 1, 2 and 3 are the single-game triples, 0 means a 4-bit code follows. The
// case values must match those in kSmallTripleForms.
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
    // k is at most 14 here, because four bits reach 15 and that value was taken by the escape.
    const auto& small = kSmallTriples[k];
    return {small[0], small[1], small[2]};
}

// 6-bit square: file + 8 * rank; 4-bit piece code: type + 8 * colour.
uint32_t PackSquare(uint8_t sq) {
    // The board numbers squares as file + 16 * rank. Square 52 is file 4, rank 3, and packs to 4 +
    // 24 = 28; UnpackSquare turns 28 back into 4 + 16 * 3 = 52.
    return (sq & 7u) | ((sq >> 4) & 7u) << 3;
}
uint32_t PackPiece(uint8_t piece) {
    // The colour bit moves from bit 4 to bit 3. UnpackSquare moves bit 3 back to bit 4, so it
    // serves for pieces as well as squares.
    return (piece & 7u) | ((piece >> 4) & 1u) << 3;
}
uint8_t UnpackSquare(uint32_t v) {
    return static_cast<uint8_t>((v & 7) + 16 * (v >> 3));
}

// A record of moves and triples read as codes (MergePackedMoves).
struct TPackedMoves {
    // Moves are numbered from 1 as in the record, so codes[0] is unused. The arrays are not
    // initialised; only entries up to the count may be read.
    int32_t count = 0;
    std::array<uint16_t, TChessRec::kMaxMoves + 1> codes;
    std::array<TResultTriple, TChessRec::kMaxMoves + 1> triples;  // 0 the position
};

// The largest record MergePackedMoves reads, and the zeroed buffer it is
// read from: the reads stay far inside the buffer, and inside the input
// buffer of Unpack (kBufferSize bytes at least), which reads zeros past the
// bytes alike.
constexpr int32_t kPackedMergeBytes = 768;
constexpr int32_t kPackedMergeBuffer = 2 * kPackedMergeBytes;
static_assert(kPackedMergeBuffer <= TStdRec::kBufferSize);

// What ReadCodeOnly counted on the position: the totals by type (-1 not
// yet), and which pawn entries are moves (0 not yet, 1 a move, 2 none) when
// a pawn stands on the a- or h-file.
struct TCodeTotals {
    int totals[vqchess::ptKing + 1];
    bool pawnsSeen = false;
    bool edgePawns = false;
    std::array<uint8_t, 256> pawnMoves;
    TCodeTotals() { std::fill(std::begin(totals), std::end(totals), -1); }
};

// ReadMoveCode's code of the move without the move: false where Unpack
// reads a null move (an index past its type's moves, a pawn's entry off the
// board).
inline bool ReadCodeOnly(TBitStream& s, TGenerator& position, TCodeTotals& counted, uint16_t& code) {
    // ReadMoveIndex stores the move's full code here, the value later compared between two
    // records. The totals it is given are kept from move to move, so they are valid for one
    // position only.
    uint32_t full = 0;
    const TMoveIndex read = ReadMoveIndex(s, position, &full, counted.totals);
    code = static_cast<uint16_t>(full);
    const uint32_t index = read.index;
    if (index >= static_cast<uint32_t>(read.total)) return false;
    if (read.type != vqchess::ptPawn) return true;
    // A pawn's entry is a move unless its target is off the board: a capture
    // from the a- or h-file toward the edge.
    if (!counted.pawnsSeen) {
        counted.pawnsSeen = true;
        // A pawn of the side to move shows on the board where its slot places it.
        const vqchess::TBoardBlock& b = position.BoardBlock();
        // Looks at files a and h of all eight ranks. The scan runs once per TCodeTotals, at the
        // first pawn move, and its answer then serves both records of a merge.
        const int pawn = vqchess::ptPawn | b.SideColour();
        for (int rank = 0; rank < 8; ++rank)
            counted.edgePawns |= b.Board[16 * rank] == pawn || b.Board[16 * rank + 7] == pawn;
        // pawnMoves starts uninitialised and is cleared only when it will be used; the return
        // below keeps it from being read otherwise.
        if (counted.edgePawns) counted.pawnMoves.fill(0);
    }
    if (!counted.edgePawns) return true;
    // The index has at most 8 bits.
    uint8_t& known = counted.pawnMoves[index];
    // Building the move is the costly part, so the answer is remembered for each index.
    if (known == 0)
        known = vqchess::MoveIsNull(position.MoveFromIndex(vqchess::ptPawn, static_cast<int>(index), false))
                    ? 2
                    : 1;
    return known == 1;
}

// ReadHead and ReadTail of a kind with statistics whose other parts are the
// move list, texts, triples or line, the moves read as codes; false where
// Unpack would fail, meet texts or a line, or read a null move.
bool ReadPackedMoves(std::span<const uint8_t> bytes, uint32_t parts, TGenerator& position,
                     TCodeTotals& counted, TPackedMoves& out) {
    const auto n = static_cast<int32_t>(bytes.size());
    // A larger record is left to the caller's other way of reading; false here does not mean the
    // bytes are bad.
    if (n > kPackedMergeBytes) return false;
    // The words after the copied bytes must be zero, since the stream's capacity is the whole
    // buffer and a read past the record's end lands there.
    std::array<uint32_t, kPackedMergeBuffer / 4> words{};
    if (n > 0) std::memcpy(words.data(), bytes.data(), static_cast<size_t>(n));
    TBitStream s(words.data());
    s.SetCapacity(kPackedMergeBuffer);
    const uint32_t headerBits = s.ReadBits(3);
    // A full set A is stored in the tail, which this function does not read.
    if (headerBits & kHeaderSetAFull) return false;
    const uint32_t count = s.ReadBits(headerBits & kHeaderCountLong ? 8 : 2);
    if (count > static_cast<uint32_t>(TChessRec::kMaxMoves)) return false;
    out.count = static_cast<int32_t>(count);
    for (int32_t m = 1; m <= out.count; ++m)
        if (!ReadCodeOnly(s, position, counted, out.codes[static_cast<size_t>(m)])) return false;
    // The order is that of WriteHead: all move codes, then the triples of moves 1 to count, then
    // the position's own triple.
    for (int32_t m = 1; m <= out.count; ++m) out.triples[static_cast<size_t>(m)] = ReadTriple(s);
    out.triples[0] = ReadTriple(s);
    // Skips the zero bit that PackTail writes first. The bits for texts and line are present only
    // for kinds that have those parts, so each is read only after its part is tested.
    s.ReadBit();
    if ((parts & kPartTexts) && s.ReadBit()) return false;
    if ((parts & kPartLine) && s.ReadBit()) return false;
    return !s.Overrun();
}

}  // namespace

// ---- packing

int32_t TChessRec::IndexSetCount() const {
    if (!indexSet_) return 0;
    const int32_t count = indexSet_->Count();
    // A set holding just the record's own index counts as empty, because ReadHead puts the index
    // into the set by itself when none is stored.
    if (count == 1 && index_ != kNoIndex && indexSet_->Contains(index_)) return 0;
    return count;
}

int32_t TChessRec::HeadBound() const {
    // One item per move and one for the position. The 40 bits per item cover a value with its
    // evaluation, at most 6 + 8 + 7 + 9 + 9 = 39 bits, and the 96 a triple in its longest form.
    const int64_t items = int64_t{moveCount_} + 1;
    int64_t bits =
        3 + 10 + 8 + 12 * int64_t{moveCount_} + 96 * items + 2 + 33 + 8 + 8 * kMaxPlies + 40 * items;
    if (indexSet_) bits += 8 * int64_t{indexSet_->PackedSize()} + 16;
    return static_cast<int32_t>(bits / 8 + 16);
}

void TChessRec::WriteHead(TBitStream& s) {
    const uint32_t parts = partFlags_;
    headerBits_ = 0;
    // Holds the place of the header, whose flags are known only once the later parts are written.
    // PackTail ORs them in, which works only because these bits are zero.
    s.WriteBits(0, 3);

    const int32_t setCount = IndexSetCount();
    if (parts & kPartIndex) {
        if (index_ != kNoIndex) {
            s.WriteBits(static_cast<uint32_t>(index_), kIndexBits);
            // A set bit is needed only after a real index. Without one, the index field tells both
            // cases apart itself: kIndexWithSet or kNoIndex.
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
    auto writeFields = [&](auto& fields) {
        for (int32_t m = 1; m <= moveCount_; ++m) {
            const uint32_t code = CodeOf(m);
            // The head is still written to its end after a failure; PackTail then returns 0, so
            // the bytes must not be used before that result is known.
            if (code == 0) packFailed_ = true;
            // The low 12 bits of the entry are the code, the upper 4 its length in bits.
            fields.Add(code & 0xFFF, code >> 12);
        }
        if (parts & kPartStats) {
            for (int32_t m = 1; m <= moveCount_; ++m) WriteTriple(fields, triples_[m], forms_[m]);
            WriteTriple(fields, triples_[0], forms_[0]);
        } else if (parts & kPartMoveTriples) {
            // The read-only kinds are written as they are read.
            for (int32_t m = 1; m <= moveCount_; ++m) WriteTriple(fields, triples_[m], forms_[m]);
        }
    };
    // A code takes at most 15 bits, a triple 96.
    const int64_t fieldBits = 15 * int64_t{moveCount_} + 96 * (int64_t{moveCount_} + 1);
    // The word writer is used only when room for the largest possible fields, rounded up and with
    // one word to spare, is already there. Otherwise the fields go through TFieldWriter, with the
    // same layout.
    if (s.HasRoom(static_cast<int32_t>(fieldBits / 8 + 1 + 4))) {
        TBitStream::TWordWriter fields(s);
        writeFields(fields);
        fields.End();
    } else {
        TFieldWriter fields(s);
        writeFields(fields);
        fields.Flush();
    }
    if (!(parts & kPartStats) && (parts & kPartGameCount)) WriteCounter(s, triples_[0].second);

    // The reader looks for the set only after an index.
    if ((parts & kPartIndexSet) && (parts & kPartIndex) && setCount > 0) {
        // A pair that includes the index needs only the other member: a 0 bit and 9 bits. ReadHead
        // adds both. Any other set is written whole after a 1 bit.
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
            // Nothing is written here, not even a 0 bit; the set itself follows in the tail.
            // ReadHead therefore tests the flag before it reads a bit.
            headerBits_ |= kHeaderSetAFull;
        }
    }

    if (parts & kPartPlies) {
        const int32_t side = Generator().BoardBlock().Side ? 1 : 0;
        auto stored = [&](int32_t i) {
            // Plies are halved, as the side to move fixes their parity. With side 1, ply 7 is
            // stored as (7 - 1 + 1) / 2 = 3 and read as 2 * 3 + 1 = 7. A ply of the other parity
            // is rounded up to the next that fits, and the result is held to 8 bits.
            return static_cast<uint32_t>(std::clamp((plies_[i] - side + 1) / 2, 0, 255));
        };
        if (plyCount_ == 0) {
            s.WriteBits(0, 1);
        } else if (plyCount_ == 1 && stored(0) <= 31) {
            // The common single ply takes one marker bit and five bits of value, hence the limit
            // of 31.
            s.WriteBits(1 | stored(0) << 1, 6);
        } else {
            headerBits_ |= kHeaderPliesLong;
            s.WriteBits(static_cast<uint32_t>(plyCount_), 8);
            for (int32_t i = 0; i < plyCount_; ++i) s.WriteBits(stored(i), 8);
        }
    }

    if (parts & kPartValues) {
        for (int32_t i = 0; i <= moveCount_; ++i) {
            // -1 means no value. Its evaluation is then not written either, so an evaluation lasts
            // only together with a value.
            if (values_[i] == -1) {
                s.WriteBits(0, 1);
                continue;
            }
            const auto v = static_cast<uint32_t>(std::clamp(values_[i], 0, 255));
            // The values 40 to 70 become 0 to 30 in five bits, leaving 31 to announce a full byte.
            // 55 is stored as 15, while 90 takes 31 and then 8 bits.
            if (v >= 40 && v <= 70) {
                s.WriteBits(1 | (v - 40) << 1, 6);
            } else {
                s.WriteBits(1 | 31 << 1, 6);
                s.WriteBits(v, 8);
            }
            if (parts & kPartEval) {
                const TEvalDetails& e = evals_[i];
                // Each detail has its own presence bit. A depth above 63 is stored as 63, but a
                // level or engine outside its range is stored as absent.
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

// Writes the head and returns true when the record can live in the five inline bytes. The stream,
// the header flags and the text and line flags are left for PackTail, which goes on from where
// this stopped.
bool TChessRec::PackHead() {
    WriteToOutput(stream_);
    packFailed_ = stream_.EnsureRoom(HeadBound()) == 2;
    WriteHead(stream_);
    headPacked_ = true;

    hasTexts_ = false;
    if ((partFlags_ & kPartTexts) && texts_.MayHaveItems())
        for (int32_t item = 0; item <= moveCount_ && !hasTexts_; ++item) hasTexts_ = texts_.HasItem(item);
    hasLine_ = (partFlags_ & kPartLine) && line_ && LineHasItems(*line_);

    // Header flags rule out the inline form because they are still missing from the stream's first
    // byte; texts and a line do so because UnpackInline reads no tail.
    if (packFailed_ || stream_.Overrun() || headerBits_ != 0 || hasTexts_ || hasLine_) return false;
    const int32_t size = stream_.SizeInBytes();
    if (size <= 5) return true;
    // UnpackInline reads from 16 bytes, of which only the first five carry data. A longer head
    // still qualifies if its other bytes are zero: 7 bytes do when the last two are 0.
    if (size > 16) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream_.Buffer());
    return std::all_of(bytes + 5, bytes + size, [](uint8_t b) { return b == 0; });
}

int32_t TChessRec::Pack() {
    return PackTail(true);
}

int32_t TChessRec::PackTail(bool version4) {
    // Uses the head already in the stream if PackHead has just run, otherwise writes it now.
    // Clearing the flag makes the next packing write a new head.
    if (!headPacked_) PackHead();
    headPacked_ = false;
    TBitStream& s = stream_;
    // An offset left at 0 stands for a section that was not written, since no section can start at
    // the record's first byte.
    sectionOffsets_ = {};
    const uint32_t parts = partFlags_;
    bool sound = !packFailed_;

    // ReadTail skips this bit. The text and line bits follow only for kinds that have these parts,
    // and ReadTail makes the same tests.
    s.WriteBits(0, 1);
    if (parts & kPartTexts) s.WriteBits(hasTexts_, 1);
    if (parts & kPartLine) s.WriteBits(hasLine_, 1);
    s.AlignToByte();
    if (hasTexts_ && sound) {
        sectionOffsets_[0] = s.SizeInBytes();
        // ReadTail reads the texts with the record's move count, so the list must have that count
        // when it is written.
        if (texts_.LastItem() != moveCount_) texts_.SetCount(moveCount_);
        sound = texts_.WriteToStream(s);
    }
    if (hasLine_ && sound) {
        s.AlignToByte();
        sectionOffsets_[1] = s.SizeInBytes();
        sound = PackGameLine(s, *line_) > 0;
    }
    s.AlignToByte();
    // The 64 bytes besides the sets are for the squares' 21 bits, one flag per move and the
    // padding.
    const int64_t room = 64 + (setA_ ? setA_->PackedSize() : 0) + (setB_ ? setB_->PackedSize() : 0);
    if (sound && s.EnsureRoom(static_cast<int32_t>(room)) == 2) sound = false;
    if ((headerBits_ & kHeaderSetAFull) && sound) {
        sectionOffsets_[2] = s.SizeInBytes();
        sound = setA_->WriteToStream(s);
    }
    if ((parts & kPartSquares) && sound) {
        // The squares need not start on a byte boundary when nothing but bits precedes them, so
        // the offset is that of the byte holding their first bit.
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
        // Full words first, then the remaining bits: 40 moves take one word and 8 bits, and a
        // multiple of 32 writes no partial word.
        for (int32_t w = 0; w < moveCount_ / 32; ++w) s.WriteBits(moveFlags_[static_cast<size_t>(w)], 32);
        if (const int32_t rest = moveCount_ % 32)
            s.WriteBits(moveFlags_[static_cast<size_t>(moveCount_ / 32)], static_cast<uint32_t>(rest));
    }
    if ((parts & kPartSetB) && sound) sound = setB_->WriteToStream(s);
    if (version4 && sound) s.AlignToEightBytes();
    if (!sound || s.EnsureRoom(0) == 2) return 0;
    // The flags go into the three zero bits at the bottom of the first byte. This comes last
    // because every part that may set a flag has been written by then; a failed record returns 0
    // before it.
    reinterpret_cast<uint8_t*>(s.Buffer())[0] |= static_cast<uint8_t>(headerBits_);
    return s.SizeInBytes();
}

// ---- unpacking

bool TChessRec::ReadHead(TBitStream& s, uint32_t& headerBits) {
    const uint32_t parts = partFlags_;
    partsRead_ = 0;
    // The contents go first, so a false return leaves a record that is partly filled and must not
    // be taken as read.
    ClearContents();
    headerBits = s.ReadBits(3);

    bool hasSet = false;
    if (parts & kPartIndex) {
        const uint32_t v = s.ReadBits(kIndexBits);
        if (v > static_cast<uint32_t>(kNoIndex)) return false;
        index_ = v >= static_cast<uint32_t>(kIndexWithSet) ? kNoIndex : static_cast<int32_t>(v);
        partsRead_ |= kPartIndex;
        // When only the index is wanted, reading ends here and the rest of the record stays empty.
        // Unpack makes the same test and leaves out the tail.
        if (readMask_ == kPartIndex) return !s.Overrun();
        if (parts & kPartIndexSet)
            hasSet = v < static_cast<uint32_t>(kIndexWithSet) ? s.ReadBit() != 0
                                                              : v == static_cast<uint32_t>(kIndexWithSet);
    }

    const uint32_t count = s.ReadBits(headerBits & kHeaderCountLong ? 8 : 2);
    // The 8-bit field can hold more than the arrays do, so the count is checked before any move is
    // stored.
    if (count > static_cast<uint32_t>(kMaxMoves)) return false;
    TGenerator& position = Generator();
    int totals[vqchess::ptKing + 1];
    // Move totals per piece type, -1 until counted. They are shared by all moves of the record, so
    // each type need be counted only once for the position.
    std::fill(std::begin(totals), std::end(totals), -1);
    for (int32_t m = 1; m <= static_cast<int32_t>(count); ++m) {
        uint32_t code = 0;
        moves_[m] = ReadMoveCode(s, position, true, &code, totals);
        codes_[m] = static_cast<uint16_t>(code);
        // Marks the move as being just as the reader leaves it; ImageOfPacked copies such moves
        // without building them again.
        readForm_[m] = 1;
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
                // The position's triple is not stored for these kinds and is the sum of the moves'
                // triples.
                AddTriple(triples_[0], triples_[m]);
            }
            partsRead_ |= kPartMoveTriples;
        }
        // Read after the sum above, so the stored count replaces the summed second counter.
        if (parts & kPartGameCount) triples_[0].second = ReadCounter(s);
    }

    if (parts & kPartIndexSet) {
        if (!hasSet) {
            // The other half of IndexSetCount's rule: where no set was stored, the index is its
            // only member.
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
                // Plies must rise strictly; a repeated or falling one means damaged bytes.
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
            // A 0 to 30 stands for 40 to 70, so 15 gives 55; 31 means the value follows in 8 bits.
            values_[i] = static_cast<int32_t>(v == 31 ? s.ReadBits(8) : v + 40);
            if (parts & kPartEval) {
                TEvalDetails& e = evals_[i];
                if (s.ReadBit()) e.depth = static_cast<int32_t>(s.ReadBits(6));
                if (s.ReadBit()) {
                    const uint32_t level = s.ReadBits(8);
                    // The field has 8 bits but only levels up to 63 count; larger ones are read as
                    // no level.
                    e.level = level <= 63 ? static_cast<int64_t>(level) : -1;
                }
                if (s.ReadBit()) e.engine = static_cast<int32_t>(s.ReadBits(8));
            }
        }
    }
    return !s.Overrun();
}

// Must be called with the stream just where ReadHead left it and with the header it returned. The
// parts come in PackTail's order, with the same alignments between them.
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
        // The line starts from the record's own position, which must be in place before its moves
        // are decoded.
        l.SetStartFromGenerator(position);
        l.StartBlock().SetUp = l.IsInitialPosition() ? 0 : 1;
        if (UnpackGameLine(s, l) != 1) {
            // Removes the moves decoded before the failure, so that no half-read line stays in the
            // record.
            l.Clear();
            return false;
        }
        partsRead_ |= kPartLine;
    }
    s.AlignToByte();
    if (headerBits & kHeaderSetAFull) {
        // A full set A in a kind that has none can only be damage, and reading on would take the
        // following parts from the wrong place.
        if (!(parts & kPartSetA) || !setA_->ReadFromStream(s)) return false;
        partsRead_ |= kPartSetA;
    }
    if (parts & kPartSquares) {
        if (s.ReadBit()) {
            squares_[0] = UnpackSquare(s.ReadBits(6));
            squares_[1] = UnpackSquare(s.ReadBits(6));
            // Unpacks a piece, not a square: the 4-bit code 8 + type becomes 16 + type.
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

// Builds what reading the bytes just packed would give, without decoding them. The failure, text
// and line flags tested here come from the last PackHead, so the record must have been packed
// first.
bool TChessRec::ImageOfPacked(TMovesImage& image) {
    constexpr uint32_t kImageParts = kPartMoveList | kPartStats | kPartTexts | kPartMoveTriples | kPartLine;
    if (!(partFlags_ & kPartStats) || (partFlags_ & ~kImageParts) || packFailed_ || hasTexts_ || hasLine_)
        return false;
    const auto n = static_cast<size_t>(moveCount_);
    // Moves that Unpack did not read are rebuilt; a record of new moves (a
    // join's) is not worth it.
    size_t added = 0;
    for (size_t m = 1; m <= n; ++m) added += readForm_[m] == 0;
    if (added > 2) return false;
    const TGenerator& position = Generator();
    if (std::find(codes_.begin() + 1, codes_.begin() + static_cast<std::ptrdiff_t>(n) + 1, kNoCode) !=
        codes_.begin() + static_cast<std::ptrdiff_t>(n) + 1)
        return false;
    // Moves and codes copied whole, the moves Unpack did not read then rebuilt.
    image.moves.assign(moves_.begin(), moves_.begin() + static_cast<std::ptrdiff_t>(n) + 1);
    image.codes.assign(codes_.begin(), codes_.begin() + static_cast<std::ptrdiff_t>(n) + 1);
    image.triples.resize(n + 1);
    image.forms.assign(forms_.begin(), forms_.begin() + static_cast<std::ptrdiff_t>(n) + 1);
    for (size_t m = 1; m <= n && added > 0; ++m) {
        if (readForm_[m]) continue;
        --added;
        const TMoveCode move = moves_[m];
        TMoveCode read = vqchess::NullMove;
        if (vqchess::MoveIsNull(move)) {
            // A null move is read back as exactly NullMove, so one with other contents could not
            // be matched by an image.
            if (move != vqchess::NullMove) return false;
        } else {
            // Unpack builds the move from its index code and sets its
            // disambiguation; the record holds it so, or as built.
            const TMoveCode built = position.BuildMove(
                vqchess::MovePieceType(move), vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move));
            read = built;
            position.SetDisambiguation(read);
            // A move that is neither form would come back changed from the bytes, so there is no
            // image for it.
            if (move != read && move != built) return false;
        }
        image.moves[m] = read;
    }
    for (size_t m = 0; m <= n; ++m) {
        const TResultTriple& t = triples_[m];
        // Clamped as WriteTriple does, because the stored bytes hold no larger counters.
        image.triples[m] = {ClampCounter(t.first), ClampCounter(t.second), ClampCounter(t.third)};
    }
    image.count = moveCount_;
    return true;
}

// Gives the state Unpack would leave, by copying. The image must belong to this record's position
// and kind, as nothing is checked here.
void TChessRec::LoadImage(const TMovesImage& image) {
    partsRead_ = 0;
    ClearContents();
    // Moves 1..count as Unpack leaves them: read, without values or evaluations.
    const auto n = static_cast<size_t>(image.count);
    std::copy_n(image.moves.begin() + 1, n, moves_.begin() + 1);
    std::copy_n(image.codes.begin() + 1, n, codes_.begin() + 1);
    std::fill_n(readForm_.begin() + 1, n, uint8_t{1});
    std::fill_n(values_.begin() + 1, n, -1);
    std::fill_n(evals_.begin() + 1, n, TEvalDetails{});
    moveCount_ = image.count;
    texts_.Clear(moveCount_);
    std::copy_n(image.triples.begin(), n + 1, triples_.begin());
    // An image may hold fewer forms than triples. Those not copied do no harm, since WriteTriple
    // compares a form with its triple before using it.
    const size_t forms = std::min(image.forms.size(), static_cast<size_t>(moveCount_) + 1);
    std::copy_n(image.forms.begin(), forms, forms_.begin());
    partsRead_ |= kPartStats;
}

bool TChessRec::MergePackedMoves(std::span<const uint8_t> mine, std::span<const uint8_t> theirs) {
    constexpr uint32_t kPlainParts = kPartMoveList | kPartStats | kPartTexts | kPartMoveTriples | kPartLine;
    if (!(partFlags_ & kPartStats) || (partFlags_ & ~kPlainParts)) return false;
    TGenerator& position = Generator();
    TCodeTotals counted;
    TPackedMoves a, b;
    // Both records are read into local copies before the contents are cleared, so a false return
    // leaves the moves and triples as they were and the caller can merge in another way.
    if (!ReadPackedMoves(mine, partFlags_, position, counted, a) ||
        !ReadPackedMoves(theirs, partFlags_, position, counted, b))
        return false;
    // MergeFrom: a move of theirs adds its triple to the same move of mine
    // (equal codes on one position), else comes last with its triple, until
    // the record is full.
    for (int32_t om = 1; om <= b.count; ++om) {
        // With codes 5, 9 in mine and 9, 7 in theirs, 9 adds its triple to move 2 and 7 becomes
        // move 3. The search covers appended moves too, so a code repeated in theirs is added up,
        // not listed twice.
        const uint16_t code = b.codes[static_cast<size_t>(om)];
        int32_t m = 1;
        while (m <= a.count && a.codes[static_cast<size_t>(m)] != code) ++m;
        if (m > a.count) {
            if (a.count >= kMaxMoves) break;
            m = ++a.count;
            a.codes[static_cast<size_t>(m)] = code;
            a.triples[static_cast<size_t>(m)] = b.triples[static_cast<size_t>(om)];
        } else {
            AddTriple(a.triples[static_cast<size_t>(m)], b.triples[static_cast<size_t>(om)]);
        }
    }
    // Added whole, even when the loop stopped at a full record, so the position's totals may
    // exceed the sum over its moves.
    AddTriple(a.triples[0], b.triples[0]);

    partsRead_ = 0;
    ClearContents();
    const auto n = static_cast<size_t>(a.count);
    // The moves were read only as codes, so null moves fill the list and codes_ is what identifies
    // them.
    std::fill_n(moves_.begin() + 1, n, vqchess::NullMove);
    std::copy_n(a.codes.begin() + 1, n, codes_.begin() + 1);
    std::fill_n(readForm_.begin() + 1, n, uint8_t{1});
    std::fill_n(values_.begin() + 1, n, -1);
    std::fill_n(evals_.begin() + 1, n, TEvalDetails{});
    std::copy_n(a.triples.begin(), n + 1, triples_.begin());
    moveCount_ = a.count;
    texts_.Clear(moveCount_);
    partsRead_ |= kPartStats;
    MarkModified(1 | kPartStats);
    return true;
}

bool TChessRec::UnpackInline(uint32_t value, uint8_t extra) {
    // The value supplies the first four bytes and extra the fifth; the rest are zero, as
    // PackHead's test of the bytes after the fifth requires. Only the head is read, so texts and
    // line stay empty.
    std::array<uint32_t, 4> words = {value, extra, 0, 0};
    TBitStream s(words.data());
    s.SetCapacity(static_cast<int32_t>(sizeof(words)));
    uint32_t headerBits = 0;
    return ReadHead(s, headerBits);
}

}  // namespace vqtrees

// The simple position code: pair-code tables (built once from the
// piece-square weights), packing and unpacking.
#include "arbor/SimplePositionCode.h"

#include <array>
#include <cstring>

#include "arbor/CodeModel.h"
#include "arbor/PrefixCodes.h"
#include "trees/TBitCodes.h"

namespace arbor {

using vqchess::TBoardBlock;
using vqtrees::CodeWordBits;
using vqtrees::CodeWordLength;
using vqtrees::MakeCodeWord24;
using vqtrees::TBitCodes;

namespace {

// Turns a chess position into a short run of bits and back: a side bit, a castling code, 32 pair
// codes, then one or four en-passant bits. The castling index chooses one of four table sets, so
// castling has to be read before a pair can be. Packer and unpacker share one table of code words,
// built on first use, and the decoders are filled from it. Packing starts with a check that the
// position is codable; unpacking ends with the same check on the rebuilt board.
constexpr std::uint32_t CastlingCode(const char* bits) {
    std::uint32_t length = 0, value = 0;
    for (; bits[length]; ++length) value |= static_cast<std::uint32_t>(bits[length] - '0') << length;
    return MakeCodeWord24(length, value);
}

// 0x88 square of the first square of a pair.
constexpr int PairSquare(int pair) {
    // Pair 5 gives 1 * 16 + 2 * 1 = 18, or 0x12, which is c2; the second square of the pair is the
    // next index.
    return (pair / 4) * 16 + 2 * (pair % 4);
}

// 4 * 32 * 168 = 21504 words, laid out by set, then pair, then symbol: set 1, pair 2, symbol 5 is
// at (1 * 32 + 2) * 168 + 5 = 5717.
constexpr int kPairCodeCount = kTableSets * kPairCount * kPairSymbols;

// Weights of the 13 classes on a square (index 8 * rank + file) under a
// table set: a castling right puts the king on e1 (e8) and a rook on a corner.
std::array<std::uint64_t, 13> SquareWeights(int set, int square) {
    std::array<std::uint64_t, 13> w;
    w[0] = EmptySquareWeight(square);
    for (int c = 1; c <= 12; ++c) w[c] = PieceSquareWeight(c, square);
    for (int colour = 0; colour < 2; ++colour) {
        const int back = colour ? 56 : 0, king = colour ? 12 : 6, rook = colour ? 10 : 4;
        const bool rights = set & (1 << colour);
        if (square == back + 4) {
            w[king] = rights ? 5000 : 100;
            // The weight is 1 and not 0, because a symbol of weight 0 gets no code word and the
            // pair code would lose its entries for an empty e1 (e8).
            if (rights) w[0] = 1;
        }
        // A set tells only that a side has some right, not which one, so both corners get the
        // higher rook weight.
        if (rights && (square == back || square == back + 7)) w[rook] = 700;
    }
    return w;
}

const std::array<std::uint32_t, kPairCodeCount>& PairCodeTable() {
    static const std::array<std::uint32_t, kPairCodeCount> table = [] {
        std::array<std::uint32_t, kPairCodeCount> t{};
        for (int set = 0; set < kTableSets; ++set) {
            for (int pair = 0; pair < kPairCount; ++pair) {
                // The weights use a 0..63 index, not the 0x88 square of PairSquare: pair 5 is 10
                // here and 18 there.
                const int first = 8 * (pair / 4) + 2 * (pair % 4);
                const auto a = SquareWeights(set, first), b = SquareWeights(set, first + 1);
                std::uint64_t weights[kPairSymbols];
                std::uint8_t caps[kPairSymbols];
                // The last symbol, 167, is classes 12 and 11. The caps come out as 2 bits for an
                // empty pair, 7 for one piece and 13 for two, so the worst board, 16 full and 16
                // empty pairs, takes 16 * 13 + 16 * 2 = 240 bits.
                for (int s = 0; s < kPairSymbols; ++s) {
                    const int x = s / 13, y = s % 13;
                    weights[s] = a[x] * b[y];
                    // At most 2 bits for an empty pair and 6 more per piece: 32 pairs
                    // with 32 pieces stay within 240 bits.
                    caps[s] = static_cast<std::uint8_t>(2 + 5 * (x != 0) + 5 * (y != 0) + (x != 0 && y != 0));
                }
                // The caps leave room for a complete code: 1/4 + 24/128 + 143/8192 is about 0.455,
                // below the limit of 1. Raising them lengthens the worst case, lowering them can
                // make this call throw.
                const auto lengths = BuildCodeLengths(weights, caps);
                const auto bits = CanonicalCodeBits(lengths);
                for (int s = 0; s < kPairSymbols; ++s)
                    t[(set * kPairCount + pair) * kPairSymbols + s] = MakeCodeWord24(lengths[s], bits[s]);
            }
        }
        return t;
    }();
    return table;
}

struct Decoders {
    TBitCodes castling;
    TBitCodes pairs[kTableSets][kPairCount];
};

const Decoders& SharedDecoders() {
    // Built once, on the first call, and shared by every unpacker after that; the castling decoder
    // returns the castling index itself, as the code words stand in that order.
    static const Decoders decoders = [] {
        Decoders d;
        d.castling.Build(kCastlingCodes);
        const auto& table = PairCodeTable();
        for (int set = 0; set < kTableSets; ++set)
            for (int pair = 0; pair < kPairCount; ++pair)
                d.pairs[set][pair].Build({&table[(set * kPairCount + pair) * kPairSymbols], kPairSymbols});
        return d;
    }();
    return decoders;
}

// Board values of the 13 classes.
constexpr std::uint8_t kBoardValueOfClass[13] = {0, 1, 2, 3, 4, 5, 6, 17, 18, 19, 20, 21, 22};

// Inverse of kBoardValueOfClass, so 17 gives 7; the -1 fill marks values that are no piece, which
// the empty square's class 0 could not do.
constexpr std::array<std::int8_t, 256> kClassOfBoardValue = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int c = 0; c < 13; ++c) t[kBoardValueOfClass[c]] = static_cast<std::int8_t>(c);
    return t;
}();

// Index 6, White's a-side and Black's h-side right, gives 1 + 2 = set 3.
constexpr int TableSetOf(int castlingIndex) {
    return ((castlingIndex & 3) ? 1 : 0) + ((castlingIndex & 12) ? 2 : 0);
}

void WriteCode24(vqtrees::TBitStream& out, std::uint32_t word) {
    out.WriteBits(CodeWordBits(word), CodeWordLength(word));
}

}  // namespace

// The strings read in writing order, first bit on the left: "110" becomes length 3 and value 3.
// The 16 words form a complete prefix code, so changing one means changing others to match. The
// longest has 10 bits, which the 255-bit limit counts on.
const std::uint32_t kCastlingCodes[16] = {
    CastlingCode("0"),      CastlingCode("11110"),      CastlingCode("1111110"),    CastlingCode("101"),
    CastlingCode("11100"),  CastlingCode("11111110"),   CastlingCode("1111111111"), CastlingCode("1110110"),
    CastlingCode("111010"), CastlingCode("1111111110"), CastlingCode("111111110"),  CastlingCode("11101110"),
    CastlingCode("110"),    CastlingCode("111110"),     CastlingCode("11101111"),   CastlingCode("100"),
};

std::uint32_t PairCode(int set, int pair, int symbol) {
    return PairCodeTable()[(set * kPairCount + pair) * kPairSymbols + symbol];
}

int PieceClassOfBoardValue(int value) {
    return value >= 0 && value < 256 ? kClassOfBoardValue[value] : -1;
}

// Per board value, counts in bytes: white pieces, black pieces, white pawns,
// black pawns, white kings, black kings, values that are no piece.
constexpr std::array<std::uint64_t, 256> kCountsOfValue = [] {
    std::array<std::uint64_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        const int c = kClassOfBoardValue[v];
        if (c < 0) t[v] = std::uint64_t{1} << 48;
        if (c <= 0) continue;
        // Class 7, a black pawn, has side 1 and type 1, so it adds 1 to byte 1 (black pieces) and
        // 1 to byte 3 (black pawns). Pawns and kings count as pieces too.
        const int side = c > 6, type = c - 6 * side;
        t[v] = std::uint64_t{1} << (8 * side) | std::uint64_t{type == 1} << (16 + 8 * side) |
               std::uint64_t{type == 6} << (32 + 8 * side);
    }
    return t;
}();

bool IsCodablePosition(const TBoardBlock& block) {
    // All seven counts are summed in one integer. With 64 squares no byte can pass 64, so none
    // carries into its neighbour.
    std::uint64_t counts = 0;
    for (int row = 0; row < 128; row += 16)
        for (int file = 0; file < 8; ++file) counts += kCountsOfValue[block.Board[row + file]];
    auto count = [&](int field) { return static_cast<int>(counts >> (8 * field) & 0xFF); };
    return count(0) <= 16 && count(1) <= 16 && count(2) <= 8 && count(3) <= 8 && count(4) == 1 &&
           count(5) == 1 && count(6) == 0;
}

int CastlingIndexOf(const TBoardBlock& b) {
    // Black's board values and list kinds are White's plus 16, hence 20 and 23 for its castling
    // rook. The kind comes from the piece lists, so these must be built before the call.
    auto castlingRook = [&](int sq, int colour) {
        return b.Board[sq] == 4 + colour && b.ListKindAt(sq) == 7 + colour;
    };
    int index = 0;
    if (b.Board[0x04] == 6) index |= (castlingRook(0x07, 0) ? 1 : 0) | (castlingRook(0x00, 0) ? 2 : 0);
    if (b.Board[0x74] == 22) index |= (castlingRook(0x77, 16) ? 4 : 0) | (castlingRook(0x70, 16) ? 8 : 0);
    return index;
}

void ResetStreamOnto(vqtrees::TBitStream& stream, std::uint32_t (&buffer)[8], const std::uint8_t* bytes,
                     std::size_t size) {
    const std::size_t n = size < 32 ? size : 32;
    // Clears what an earlier, longer code left behind; bits read past the given bytes are then 0.
    std::memset(buffer, 0, sizeof buffer);
    if (n != 0) std::memcpy(buffer, bytes, n);  // bytes may be null when there are none
    stream.SetBuffer(buffer);
    stream.SetCapacity(static_cast<std::int32_t>(n));
}

// The capacity is the count of bytes given, not the 32 of the buffer, so a code that ends in the
// zero padding is caught: 12 bytes used of 10 given returns 0.
int BytesTaken(const vqtrees::TBitStream& stream) {
    return stream.Overrun() || stream.SizeInBytes() > stream.Capacity() ? 0 : stream.SizeInBytes();
}

TPackingPosition::TPackingPosition() {
    stream_.SetBuffer(buffer_);
    stream_.SetCapacity(sizeof buffer_);
}

// The position must be codable. Class -1 would index before the pair's words, and two black kings
// would give symbol 168, the first word of the next pair. The longest code is 1 + 10 + 240 + 4 =
// 255 bits, which fits the 32-byte buffer.
void TPackingPosition::Write(vqtrees::TBitStream& out, const vqchess::TGenerator& position) {
    const TBoardBlock& b = position.BoardBlock();
    const int castling = CastlingIndexOf(b);
    const int set = TableSetOf(castling);
    out.WriteBits(b.Side & 1, 1);
    WriteCode24(out, kCastlingCodes[castling]);
    const std::uint32_t* codes = &PairCodeTable()[set * kPairCount * kPairSymbols];
    for (int pair = 0; pair < kPairCount; ++pair, codes += kPairSymbols) {
        const int sq = PairSquare(pair);
        WriteCode24(out, codes[13 * kClassOfBoardValue[b.Board[sq]] + kClassOfBoardValue[b.Board[sq + 1]]]);
    }
    // En passant only where a pawn of the side to move can take.
    const int ep = position.GetEnPassantSquare();
    // The low bit is the flag and goes first, the file follows in three bits: file e gives 2 * 4 +
    // 1 = 9.
    if (ep)
        out.WriteBits(2 * (ep & 7) + 1, 4);
    else
        out.WriteBits(0, 1);
}

int TPackingPosition::Pack(const vqchess::TGenerator& position) {
    // A refused position leaves both counts at 0 instead of those of the last pack.
    words_ = bits_ = 0;
    if (!IsCodablePosition(position.BoardBlock())) return 0;
    stream_.SetBuffer(buffer_);
    Write(stream_, position);
    words_ = stream_.WordIndex();
    bits_ = static_cast<int>(stream_.BitOffset());
    return stream_.SizeInBytes();
}

TUnpackingPosition::TUnpackingPosition() {
    stream_.SetBuffer(buffer_);
}

bool TUnpackingPosition::DecodeInto(vqtrees::TBitStream& in, TBoardBlock& out) {
    const Decoders& d = SharedDecoders();
    // Decoding fills a local block, so every failure leaves the caller's block as it was.
    TBoardBlock b{};
    b.Side = static_cast<std::uint8_t>(in.ReadBit());
    const std::int32_t castling = d.castling.Decode(in);
    if (castling < 0) return false;
    const TBitCodes* pairs = d.pairs[TableSetOf(castling)];
    for (int pair = 0; pair < kPairCount; ++pair) {
        const std::int32_t symbol = pairs[pair].Decode(in);
        if (symbol < 0) return false;
        const int sq = PairSquare(pair);
        // Undoes 13 * first + second: symbol 52 is class 4, a white rook, then class 0, an empty
        // square.
        b.Board[sq] = kBoardValueOfClass[symbol / 13];
        b.Board[sq + 1] = kBoardValueOfClass[symbol % 13];
    }
    // Only the file is stored; the rank follows from the side to move. File 4 gives 0x54 (e6) when
    // Side is 0 and 0x24 (e3) otherwise.
    if (in.ReadBit()) b.EnPassant = static_cast<std::uint8_t>(in.ReadBits(3) + (b.Side ? 0x20 : 0x50));
    // Only what the packer writes is a valid code: a codable position whose
    // castling index is the one read.
    if (!IsCodablePosition(b) || !vqchess::BuildPieceLists(b, castling) || CastlingIndexOf(b) != castling)
        return false;
    out = b;
    return true;
}

// Must read the same fields in the same order as DecodeInto. It does not check the board, so
// CodeLength can give a length for bytes that Unpack refuses.
bool TUnpackingPosition::Skip(vqtrees::TBitStream& in) {
    const Decoders& d = SharedDecoders();
    in.ReadBit();
    const std::int32_t castling = d.castling.Decode(in);
    if (castling < 0) return false;
    for (const TBitCodes& pair : d.pairs[TableSetOf(castling)]) pair.Decode(in);  // complete codes
    if (in.ReadBit()) in.ReadBits(3);
    return true;
}

int TUnpackingPosition::Unpack(const std::uint8_t* bytes, std::size_t size, vqchess::TGenerator& position) {
    ResetStreamOnto(stream_, buffer_, bytes, size);
    TBoardBlock b;
    if (!DecodeInto(stream_, b)) return 0;
    // Decoding can succeed on padding bits, so the length is tested before the position is
    // overwritten.
    const int length = BytesTaken(stream_);
    if (length) position.BoardBlock() = b;
    return length;
}

int TUnpackingPosition::CodeLength(const std::uint8_t* bytes, std::size_t size) {
    ResetStreamOnto(stream_, buffer_, bytes, size);
    return Skip(stream_) ? BytesTaken(stream_) : 0;
}

}  // namespace arbor

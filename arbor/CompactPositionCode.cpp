// The compact position code: key record from and to a position, packing
// through the pack table, unpacking through the decoding trees.
#include "arbor/CompactPositionCode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "base/ByteLanes.h"
#include "base/ByteOrder.h"

namespace arbor {

using vqchess::TBoardBlock;

namespace {

constexpr int kNoSquare = 136;

// Square index 8 * rank + file of a 0x88 square, and back.
constexpr int IndexOf(int sq) {
    return 8 * (sq >> 4) + (sq & 7);
}
constexpr int SquareOf(int index) {
    return 16 * (index >> 3) + (index & 7);
}
// Position among the 32 squares of its colour (b1 = 0, d1 = 1, ... for light).
constexpr int ColourIndexOf(int index) {
    return index >> 1;
}
constexpr int IndexOfColourIndex(int colourIndex, int light) {
    const int rank = colourIndex >> 2;
    return 8 * rank + 2 * (colourIndex & 3) + (light ^ (rank & 1));
}

constexpr int kPairIndexCount = 15;
// Mask of a class-2 index.
constexpr std::array<std::uint8_t, kPairIndexCount> kMaskOfPairIndex = [] {
    std::array<std::uint8_t, kPairIndexCount> t{};
    for (int mask = 0; mask < 64; ++mask)
        if (cps::kPawnFileOfMask[mask].cls == 2)
            t[cps::kPawnFileOfMask[mask].index] = static_cast<std::uint8_t>(mask);
    return t;
}();

// Rook class by plain rooks (0..2) and castling flags (0..3); -1 = none.
constexpr int kRookClass[3][4] = {{0, 2, 3, 7}, {1, 5, 6, -1}, {4, -1, -1, -1}};
// Plain rooks and castling flags of each rook class.
constexpr int kPlainRooksOfClass[8] = {0, 1, 0, 0, 2, 1, 1, 0};
constexpr int kCastlingOfClass[8] = {0, 0, 1, 2, 0, 1, 2, 3};

}  // namespace

static bool BlockFromKeys(const TCPSKeyRecord& k, TBoardBlock& out);

namespace {

// The set of a piece type of a colour: its signed type (Black negative) + 6.
constexpr int SetOf(int colour, int type) {
    return colour ? 6 - type : 6 + type;
}
constexpr int kSetCount = 13;
// Index bits of the light squares (b1, d1, ..., a2, ...).
constexpr std::uint64_t kLightSquares = 0x55AA55AA55AA55AAull;
// 0x88 square of a pawn on file f, rank r, by its bit 8 * f + r - 1 in a word of
// file masks.
constexpr std::array<std::uint8_t, 64> kSquareOfPawnBit = [] {
    std::array<std::uint8_t, 64> t{};
    for (int bit = 0; bit < 64; ++bit) t[bit] = static_cast<std::uint8_t>(16 * ((bit & 7) + 1) + (bit >> 3));
    return t;
}();

// Index of the lowest set bit of a word that has one.
inline int LowestBit(std::uint64_t bits) {
    return std::countr_zero(bits);
}
// Slot kind bytes of n pawns of White (times 17 for Black's), n = 0..8.
constexpr std::array<std::uint64_t, 9> kPawnKinds = [] {
    std::array<std::uint64_t, 9> t{};
    for (int n = 1; n <= 8; ++n) t[n] = t[n - 1] | std::uint64_t{1} << (8 * (n - 1));
    return t;
}();

// Pieces of a set: 0, 1, 2, or 3 for more; the record's field of up to two:
// one square index, or lower * 64 + higher.
int SetField(std::uint64_t bits, std::uint32_t& field) {
    const std::uint64_t rest = bits & (bits - 1), more = rest & (rest - 1);
    const int lo = std::countr_zero(bits), hi = std::countr_zero(rest);
    const int count = (bits != 0) + (rest != 0) + (more != 0);
    field = static_cast<std::uint32_t>(count == 1 ? lo : count == 2 ? lo * 64 + hi : 0);
    return count;
}

// The pieces of a position as the record takes them. Zeroed ({}) where
// pieces are placed one by one; SetsFromBoard sets every field it uses.
struct TPieceSets {
    // Byte f: the pawn mask of file f (bit r - 1 for a pawn on rank r).
    std::uint64_t pawnMasks[2];
    // Square index bits of the pieces by set (SetOf), plain rooks apart from
    // the castling rooks.
    std::uint64_t bits[kSetCount];
    int castling[2];
    std::uint64_t placed;

    // Adds a piece of a kind as the piece list holds it (castling rooks of
    // kind 7); false for one the record cannot take.
    bool Place(int kind, int sq) {
        if (sq & 0x88) return false;
        const int c = kind & 16 ? 1 : 0, type = kind & ~16, rank = sq >> 4;
        const std::uint64_t bit = std::uint64_t{1} << IndexOf(sq);
        if (placed & bit) return false;
        placed |= bit;
        switch (type) {
            case 1:
                if (rank == 0 || rank == 7) return false;
                pawnMasks[c] |= std::uint64_t{1} << (8 * (sq & 7) + rank - 1);
                return true;
            case 2:
            case 3:
            case 4:
            case 5:
            case 6:
                bits[SetOf(c, type)] |= bit;
                return true;
            case 7: {
                const int corner = c ? 0x70 : 0x00;
                const int flag = sq == corner + 7 ? 1 : sq == corner ? 2 : 0;
                if (flag == 0) return false;
                castling[c] |= flag;
                return true;
            }
            default:
                return false;
        }
    }
};

// The record from the pieces.
bool KeysFromSets(TCPSKeyRecord& k, const TPieceSets& s, int enPassant, int side) {
    std::uint32_t minor = 0, major = 0;
#pragma GCC unroll 2
    for (int c = 0; c < 2; ++c) {
        const std::uint64_t kings = s.bits[SetOf(c, vqchess::ptKing)];
        if (kings == 0 || (kings & (kings - 1)) != 0) return false;
        const int king = LowestBit(kings), castling = s.castling[c];
        std::uint32_t knightField, rookField, queenField;
        const int knights = SetField(s.bits[SetOf(c, vqchess::ptKnight)], knightField);
        const int rooks = SetField(s.bits[SetOf(c, vqchess::ptRook)], rookField);
        const int queens = SetField(s.bits[SetOf(c, vqchess::ptQueen)], queenField);
        if (knights > 2 || rooks > 2 || queens > 2) return false;
        const int rookClass = kRookClass[rooks][castling];
        if (rookClass < 0 || (castling && king != (c ? 60 : 4))) return false;
        // One bishop a square colour: the light one's square colour index in
        // bits 0..4, the dark one's in 5..9.
        const std::uint64_t bishops = s.bits[SetOf(c, vqchess::ptBishop)];
        const std::uint64_t light = bishops & kLightSquares, dark = bishops & ~kLightSquares;
        if ((light & (light - 1)) != 0 || (dark & (dark - 1)) != 0) return false;
        const int bishopFlags = (light != 0 ? 1 : 0) | (dark != 0 ? 2 : 0);
        k.Bishops[c] =
            static_cast<std::uint32_t>((light != 0 ? ColourIndexOf(std::countr_zero(light)) : 0) |
                                       (dark != 0 ? ColourIndexOf(std::countr_zero(dark)) : 0) << 5);
        std::uint32_t structure = 0;
        for (int f = 0; f < 8; ++f) {
            const cps::PawnFile file = cps::kPawnFileOfMask[s.pawnMasks[c] >> (8 * f) & 63];
            structure |= static_cast<std::uint32_t>(file.cls) << (2 * f);
            k.PawnIndex[c][f] = file.index;
            k.PawnClass[c][f] = file.cls;
        }
        k.PawnStructure[c] = structure;
        k.King[c] = static_cast<std::uint32_t>(king);
        k.Knights[c] = knightField;
        k.Rooks[c] = rookField;
        k.Queens[c] = queenField;
        minor |= static_cast<std::uint32_t>(knights << 2 | bishopFlags) << (c ? 0 : 4);
        major |= static_cast<std::uint32_t>(rookClass << 2 | queens) << (c ? 0 : 5);
        // The working fields as UnpackSignatures derives them.
        k.KnightCount[c] = static_cast<std::uint8_t>(knights);
        k.BishopFlags[c] = static_cast<std::uint8_t>(bishopFlags);
        k.RookClass[c] = static_cast<std::uint8_t>(rookClass);
        k.QueenCount[c] = static_cast<std::uint8_t>(queens);
        k.CastlingFlags[c] = static_cast<std::uint8_t>(castling);
    }
    k.MinorSignature = minor;
    k.MajorSignature = major;
    k.EnPassantFile = static_cast<std::uint8_t>(enPassant ? enPassant & 7 : 8);
    k.SideToMove = static_cast<std::uint8_t>(side & 1);
    return true;
}

// Bits set in a word (base/ByteLanes.h).
using vqbytes::BitCount;

// Bit 8 * i + j of x moved to bit 8 * j + i.
constexpr std::uint64_t Transposed(std::uint64_t x) {
    std::uint64_t t = 0x0F0F0F0F00000000ull & (x ^ (x << 28));
    x ^= t ^ (t >> 28);
    t = 0x3333000033330000ull & (x ^ (x << 14));
    x ^= t ^ (t >> 14);
    t = 0x5500550055005500ull & (x ^ (x << 7));
    x ^= t ^ (t >> 7);
    return x;
}
static_assert(Transposed(std::uint64_t{1} << (8 * 2 + 5)) == std::uint64_t{1} << (8 * 5 + 2));
static_assert(Transposed(0x8040201008040201ull) == 0x8040201008040201ull);
static_assert(Transposed(0xFFull) == 0x0101010101010101ull);

// The pieces of a board as KeysFromBoard takes it; the block gets the board
// values of its squares and is otherwise cleared (slots empty).
bool SetsFromBoard(TPieceSets& s, const std::int8_t* board, int castling, TBoardBlock& b) {
    // The rank loop writes every board byte.
    std::memset(b.Kinds, 0, sizeof b.Kinds);
    std::memset(b.Squares, kNoSquare, sizeof b.Squares);
    b.Side = b.EnPassant = 0;
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    // The board as planes of bits 8 * file + rank: bits 0, 1 and 2 of the
    // values' magnitudes, and their signs. A rank's 8 squares are read as one
    // word and taken apart bytewise.
    std::uint64_t low = 0, middle = 0, high = 0, negative = 0, large = 0;
#pragma GCC unroll 8
    for (int rank = 0; rank < 8; ++rank) {
        const std::uint64_t w = vqbytes::LoadLE64(reinterpret_cast<const std::uint8_t*>(board + 16 * rank));
        const std::uint64_t sign = (w & kHigh) >> 7;
        const std::uint64_t magnitude = (w ^ (sign * 0xFF)) + sign;
        // Board values: v for White, -v | 16 for Black.
        vqbytes::StoreLE64(b.Board + 16 * rank, magnitude | sign << 4);
        vqbytes::StoreLE64(b.Board + 16 * rank + 8, 0);
        large |= magnitude;
        low |= (magnitude & kOnes) << rank;
        middle |= (magnitude >> 1 & kOnes) << rank;
        high |= (magnitude >> 2 & kOnes) << rank;
        negative |= sign << rank;
    }
    // No magnitude above 6; no pawn on the first or last rank.
    const std::uint64_t pawns = low & ~middle & ~high;
    if ((large & ~(kOnes * 7)) != 0 || (low & middle & high) != 0 || (pawns & 0x8181818181818181ull) != 0)
        return false;
    s.pawnMasks[0] = (pawns & ~negative) >> 1;
    s.pawnMasks[1] = (pawns & negative) >> 1;
    low = Transposed(low), middle = Transposed(middle), high = Transposed(high),
    negative = Transposed(negative);
    const std::uint64_t occupied = low | middle | high;
    for (int type = vqchess::ptKnight; type <= vqchess::ptKing; ++type) {
        const std::uint64_t bits =
            (type & 1 ? low : ~low) & (type & 2 ? middle : ~middle) & (type & 4 ? high : ~high);
        s.bits[SetOf(0, type)] = bits & ~negative;
        s.bits[SetOf(1, type)] = bits & negative;
    }
#pragma GCC unroll 2
    for (int c = 0; c < 2; ++c) {
        const int pawnCount = BitCount(s.pawnMasks[c]);
        if (pawnCount > 8 || BitCount(occupied & (c ? negative : ~negative)) > 16) return false;
        // A rook on its corner with its castling right is a castling rook:
        // flag 1 on the h-file corner, 2 on the a-file corner of the own back rank.
        const int rookSet = SetOf(c, vqchess::ptRook), back = c ? 56 : 0, rights = castling >> (2 * c) & 3;
        const std::uint64_t corners = static_cast<std::uint64_t>((rights & 1) << 7 | (rights & 2) >> 1)
                                      << back;
        const std::uint64_t castlingRooks = s.bits[rookSet] & corners;
        s.bits[rookSet] &= ~castlingRooks;
        s.castling[c] =
            static_cast<int>((castlingRooks >> (back + 7) & 1) | (castlingRooks >> back & 1) << 1);
    }
    return true;
}

// Fills the slots of a block SetsFromBoard prepared, as BlockFromKeys fills
// them from the record of the same pieces: pawns by file, then rank; the
// lower knight first; the light bishop before the dark one; the rooks by
// square; a second queen in the first free slot after the pawns. False when
// a second queen finds no free slot.
bool PlaceSets(const TPieceSets& s, TBoardBlock& b) {
    auto place = [&](int slot, int kind, int index) {
        const int sq = index + (index & 0x38);
        b.Kinds[slot] = static_cast<std::uint8_t>(kind);
        b.Squares[slot] = static_cast<std::uint8_t>(sq);
        b.Board[sq + 8] = static_cast<std::uint8_t>(slot);
    };
#pragma GCC unroll 2
    for (int c = 0; c < 2; ++c) {
        const int base = 16 * c, colour = 16 * c;
        // The file masks as one word: its bits rise by file, then rank.
        int slot = base;
        for (std::uint64_t left = s.pawnMasks[c]; left != 0; left &= left - 1) {
            const int sq = kSquareOfPawnBit[LowestBit(left)];
            b.Squares[slot] = static_cast<std::uint8_t>(sq);
            b.Board[sq + 8] = static_cast<std::uint8_t>(slot++);
        }
        vqbytes::StoreLE64(b.Kinds + base, kPawnKinds[slot - base] * (1 + colour));
        const int firstFree = slot;
        slot = base + 8;
        for (std::uint64_t left = s.bits[SetOf(c, vqchess::ptKnight)]; left != 0; left &= left - 1)
            place(slot++, 2 + colour, LowestBit(left));
        const std::uint64_t bishops = s.bits[SetOf(c, vqchess::ptBishop)];
        slot = base + 10;
        if (const std::uint64_t light = bishops & kLightSquares; light != 0)
            place(slot++, 3 + colour, LowestBit(light));
        if (const std::uint64_t dark = bishops & ~kLightSquares; dark != 0)
            place(slot, 3 + colour, LowestBit(dark));
        // Plain and castling rooks by square.
        const std::uint64_t plainRooks = s.bits[SetOf(c, vqchess::ptRook)], back = c ? 56 : 0;
        const std::uint64_t castlingRooks =
            static_cast<std::uint64_t>((s.castling[c] & 1) << 7 | (s.castling[c] & 2) >> 1) << back;
        slot = base + 12;
        for (std::uint64_t left = plainRooks | castlingRooks; left != 0; left &= left - 1) {
            const int index = LowestBit(left);
            place(slot++, (castlingRooks >> index & 1 ? 7 : 4) + colour, index);
        }
        place(base + 15, 6 + colour, LowestBit(s.bits[SetOf(c, vqchess::ptKing)]));
        const std::uint64_t queens = s.bits[SetOf(c, vqchess::ptQueen)];
        if (queens != 0) {
            place(base + 14, 5 + colour, LowestBit(queens));
            if (const std::uint64_t second = queens & (queens - 1); second != 0) {
                int free = firstFree;
                while (free < base + 15 && b.Kinds[free] != 0) ++free;
                if (free == base + 15) return false;
                place(free, 5 + colour, LowestBit(second));
            }
        }
    }
    return true;
}

// The record from the pieces visit(place) hands to place(kind, square).
template <class Visit>
bool KeysFromPieces(TCPSKeyRecord& k, TPieceSets& s, int enPassant, int side, Visit visit) {
    k = TCPSKeyRecord{};
    if (!visit([&](int kind, int sq) { return s.Place(kind, sq); })) return false;
    return KeysFromSets(k, s, enPassant, side);
}

bool KeysOfPosition(TCPSKeyRecord& k, TPieceSets& s, const vqchess::TGenerator& position) {
    const TBoardBlock& b = position.BoardBlock();
    return KeysFromPieces(k, s, b.EnPassant, b.Side, [&](auto place) {
        for (int slot = 0; slot < vqchess::SlotCount; ++slot)
            if (b.Kinds[slot] != 0 && !place(b.Kinds[slot], b.Squares[slot])) return false;
        return true;
    });
}

// KeysFromBoard into a record whose unused bytes are already zero.
bool KeysOfBoard(TCPSKeyRecord& k, TPieceSets& s, const std::int8_t* board, int castling, int side,
                 int enPassant, TBoardBlock& block) {
    // Refused as the piece lists would refuse the board or the code cannot
    // take it: values out of range, more than 16 pieces or 8 pawns a side,
    // not one king a side.
    if (!SetsFromBoard(s, board, castling, block) ||
        !KeysFromSets(k, s, vqchess::IsSquare(enPassant) ? enPassant : 0, side) || !PlaceSets(s, block))
        return false;
    block.Side = k.SideToMove;
    block.EnPassant =
        static_cast<std::uint8_t>(k.EnPassantFile == 8 ? 0 : k.EnPassantFile + (block.Side ? 0x20 : 0x50));
    return true;
}

}  // namespace

bool KeysFromPosition(TCPSKeyRecord& k, const vqchess::TGenerator& position) {
    TPieceSets s{};
    return KeysOfPosition(k, s, position);
}

bool KeysFromBoard(TCPSKeyRecord& k, const std::int8_t* board, int castling, int side, int enPassant,
                   TBoardBlock* block) {
    k = TCPSKeyRecord{};
    TPieceSets s;
    TBoardBlock own;
    return KeysOfBoard(k, s, board, castling, side, enPassant, block ? *block : own);
}

void UnpackSignatures(TCPSKeyRecord& k) {
    for (int c = 0; c < 2; ++c) {
        for (int f = 0; f < 8; ++f) k.PawnClass[c][f] = (k.PawnStructure[c] >> (2 * f)) & 3;
        const std::uint32_t minor = k.MinorSignature >> (c ? 0 : 4), major = k.MajorSignature >> (c ? 0 : 5);
        k.KnightCount[c] = static_cast<std::uint8_t>(minor >> 2 & 3);
        k.BishopFlags[c] = static_cast<std::uint8_t>(minor & 3);
        k.RookClass[c] = static_cast<std::uint8_t>(major >> 2 & 7);
        k.QueenCount[c] = static_cast<std::uint8_t>(major & 3);
        k.CastlingFlags[c] = static_cast<std::uint8_t>(kCastlingOfClass[k.RookClass[c]]);
    }
}

bool PositionFromKeys(const TCPSKeyRecord& k, vqchess::TGenerator& position) {
    return BlockFromKeys(k, position.BoardBlock());
}

// Builds the board block only when the whole record is valid.
static bool BlockFromKeys(const TCPSKeyRecord& k, TBoardBlock& out) {
    TBoardBlock b{};
    for (int slot = 0; slot < vqchess::SlotCount; ++slot) b.Squares[slot] = kNoSquare;
    std::uint64_t occupied = 0;
    int pieces[2] = {0, 0};
    auto place = [&](int slot, int kind, std::uint32_t index) {
        if (index >= 64 || (occupied >> index & 1) || b.Kinds[slot] != 0) return false;
        occupied |= std::uint64_t{1} << index;
        ++pieces[kind & 16 ? 1 : 0];
        const int sq = SquareOf(static_cast<int>(index));
        b.Kinds[slot] = static_cast<std::uint8_t>(kind);
        b.Squares[slot] = static_cast<std::uint8_t>(sq);
        b.Board[sq] = vqchess::KindToBoardValue[kind];
        b.Board[sq + 8] = static_cast<std::uint8_t>(slot);
        return true;
    };
    // Two squares of a two-piece field, lower first.
    auto two = [](std::uint32_t field, std::uint32_t& lo, std::uint32_t& hi) {
        lo = field / 64, hi = field % 64;
        return field < 4096 && lo < hi;
    };

    for (int c = 0; c < 2; ++c) {
        const int base = 16 * c, colour = 16 * c;
        if (k.KnightCount[c] > 2 || k.QueenCount[c] > 2 || k.RookClass[c] > 7 || k.BishopFlags[c] > 3)
            return false;
        int pawnSlot = base;
        for (int f = 0; f < 8; ++f) {
            const std::uint32_t cls = k.PawnClass[c][f], index = k.PawnIndex[c][f];
            std::uint32_t mask = 0;
            if (cls == 1 && index < 6) mask = 1u << index;
            if (cls == 2 && index < kPairIndexCount) mask = kMaskOfPairIndex[index];
            if (cls == 3 && index < 64 && cps::kPawnFileOfMask[index].cls == 3) mask = index;
            if ((cls != 0) != (mask != 0)) return false;
            for (std::uint32_t left = mask; left != 0; left &= left - 1) {
                const int r = std::countr_zero(left);
                if (pawnSlot == base + 8 ||
                    !place(pawnSlot++, 1 + colour, static_cast<std::uint32_t>(8 * (r + 1) + f)))
                    return false;
            }
        }
        std::uint32_t lo, hi;
        switch (k.KnightCount[c]) {
            case 1:
                if (!place(base + 8, 2 + colour, k.Knights[c])) return false;
                break;
            case 2:
                if (!two(k.Knights[c], lo, hi) || !place(base + 8, 2 + colour, lo) ||
                    !place(base + 9, 2 + colour, hi))
                    return false;
                break;
            default:
                break;
        }
        const std::uint32_t light = k.Bishops[c] & 31, dark = k.Bishops[c] >> 5;
        if (dark >= 32) return false;
        switch (k.BishopFlags[c]) {
            case 1:
                if (!place(base + 10, 3 + colour, IndexOfColourIndex(light, 1))) return false;
                break;
            case 2:
                if (!place(base + 10, 3 + colour, IndexOfColourIndex(dark, 0))) return false;
                break;
            case 3:
                if (!place(base + 10, 3 + colour, IndexOfColourIndex(light, 1)) ||
                    !place(base + 11, 3 + colour, IndexOfColourIndex(dark, 0)))
                    return false;
                break;
            default:
                break;
        }
        // Rooks in slots 12 and 13 by square, castling rooks on their corners.
        std::uint32_t rookSquares[2];
        int rookKinds[2], rookCount = 0;
        const int plain = kPlainRooksOfClass[k.RookClass[c]], castling = kCastlingOfClass[k.RookClass[c]];
        const std::uint32_t back = c ? 56 : 0;
        if (plain == 1) rookSquares[rookCount] = k.Rooks[c], rookKinds[rookCount++] = 4 + colour;
        if (plain == 2) {
            if (!two(k.Rooks[c], lo, hi)) return false;
            rookSquares[rookCount] = lo, rookKinds[rookCount++] = 4 + colour;
            rookSquares[rookCount] = hi, rookKinds[rookCount++] = 4 + colour;
        }
        if (castling & 2) rookSquares[rookCount] = back, rookKinds[rookCount++] = 7 + colour;
        if (castling & 1) rookSquares[rookCount] = back + 7, rookKinds[rookCount++] = 7 + colour;
        if (rookCount == 2 && rookSquares[0] > rookSquares[1]) {
            std::swap(rookSquares[0], rookSquares[1]);
            std::swap(rookKinds[0], rookKinds[1]);
        }
        for (int i = 0; i < rookCount; ++i)
            if (!place(base + 12 + i, rookKinds[i], rookSquares[i])) return false;
        if (!place(base + 15, 6 + colour, castling ? back + 4 : k.King[c])) return false;
        switch (k.QueenCount[c]) {
            case 1:
                if (!place(base + 14, 5 + colour, k.Queens[c])) return false;
                break;
            case 2: {
                if (!two(k.Queens[c], lo, hi) || !place(base + 14, 5 + colour, lo)) return false;
                // The second queen takes the next free pawn slot, else any free slot.
                int free = pawnSlot;
                while (free < base + 15 && b.Kinds[free] != 0) ++free;
                if (free == base + 15 || !place(free, 5 + colour, hi)) return false;
                break;
            }
            default:
                break;
        }
        if (pieces[c] > 16) return false;
    }
    if (k.EnPassantFile > 8 || k.SideToMove > 1) return false;
    b.Side = k.SideToMove;
    b.EnPassant =
        static_cast<std::uint8_t>(k.EnPassantFile == 8 ? 0 : k.EnPassantFile + (b.Side ? 0x20 : 0x50));
    out = b;
    return true;
}

// ---------------------------------------------------------------------------

TCPSPackingPosition::TCPSPackingPosition(int mode, const std::string& tableFileName)
    : mode_(mode), table_(mode == 1, tableFileName) {}

int TCPSPackingPosition::WriteCompact(const TCPSTab& t, const std::uint64_t* pawnMasks) {
    const TCPSKeyRecord& k = keys_;
    // The bits gather in a word and go out 32 at a time, as the bit stream
    // would write them into the buffer; past its 256 bits the code does not fit.
    std::uint64_t pending = 0;
    std::uint32_t pendingBits = 0, words = 0;
    bool missing = false;
    // Values have no bits above their length (code words are checked so when
    // the table is read).
    auto write = [&](std::uint32_t value, std::uint32_t n) {
        pending |= std::uint64_t{value} << pendingBits;
        pendingBits += n;
        if (pendingBits >= 32) {
            if (words < 8) buffer_[words] = static_cast<std::uint32_t>(pending);
            ++words;
            pending >>= 32;
            pendingBits -= 32;
        }
    };
    auto put = [&](const cps::Section& s, std::uint32_t index) {
        const std::uint32_t word = t.Code(s, index);
        missing |= word == 0;
        write(cps::CodeBits(word), cps::CodeLength(word));
    };
    write(1, 1);
    put(cps::PawnStructure[0], k.PawnStructure[0]);
    put(cps::PawnStructure[1], k.PawnStructure[1]);
    put(cps::MajorSignature, k.MajorSignature);
    put(cps::MinorSignature, k.MinorSignature);
    // A missing pawn code writes bits that do not matter (at most 31 of them).
    std::uint64_t white = pawnMasks[0], black = pawnMasks[1];
    for (int f = 0; f < 8; ++f, white >>= 8, black >>= 8) {
        const std::uint32_t whiteWord = t.PawnCode(0, f, white & 63),
                            blackWord = t.PawnCode(1, f, black & 63);
        write(cps::CodeBits(whiteWord), cps::CodeLength(whiteWord));
        write(cps::CodeBits(blackWord), cps::CodeLength(blackWord));
    }
    if (!t.HasAllPawnCodes()) {
        for (int f = 0; f < 8; ++f)
            for (int c = 0; c < 2; ++c)
                missing |= t.PawnCode(c, f, pawnMasks[c] >> (8 * f) & 63) == TCPSTab::kNoPawnCode;
    }
    for (int c = 0; c < 2; ++c) {
        if (k.QueenCount[c] == 1) put(cps::OneQueen[c], k.Queens[c]);
        if (k.QueenCount[c] == 2) put(cps::TwoQueens[c], k.Queens[c]);
    }
    for (int c = 0; c < 2; ++c) {
        switch (k.RookClass[c]) {
            case 0:
                put(cps::King[c], k.King[c]);
                break;
            case 1:
                put(cps::King[c], k.King[c]), put(cps::RookClass1[c], k.Rooks[c]);
                break;
            case 4:
                put(cps::King[c], k.King[c]), put(cps::TwoRooks[c], k.Rooks[c]);
                break;
            case 5:
                put(cps::RookClass5[c], k.Rooks[c]);
                break;
            case 6:
                put(cps::RookClass6[c], k.Rooks[c]);
                break;
            default:
                break;  // the king on e1 (e8), rooks on their corners
        }
    }
    for (int c = 0; c < 2; ++c) {
        switch (k.BishopFlags[c]) {
            case 1:
                put(cps::LightBishop[c], k.Bishops[c] & 31);
                break;
            case 2:
                put(cps::DarkBishop[c], k.Bishops[c] >> 5);
                break;
            case 3:
                put(cps::TwoBishops[c], k.Bishops[c]);
                break;
            default:
                break;
        }
    }
    for (int c = 0; c < 2; ++c) {
        if (k.KnightCount[c] == 1) put(cps::OneKnight[c], k.Knights[c]);
        if (k.KnightCount[c] == 2) put(cps::TwoKnights[c], k.Knights[c]);
    }
    if (k.EnPassantFile < 8)
        write(2u * k.EnPassantFile + 1, 4);
    else
        write(0, 1);
    write(k.SideToMove, 1);
    const std::uint32_t total = 32 * words + pendingBits;
    if (missing || total > 8 * sizeof buffer_) return 0;
    if (pendingBits > 0) buffer_[words] = static_cast<std::uint32_t>(pending);
    return static_cast<int>((total + 7) / 8);
}

int TCPSPackingPosition::Pack(const vqchess::TGenerator& position) {
    lastCompact_ = false;
    lastBlock_ = false;
    lastLength_ = 0;
    if (!IsCodablePosition(position.BoardBlock())) return 0;
    stream_.SetBuffer(buffer_);
    stream_.SetCapacity(sizeof buffer_);
    if (mode_ != 1) {
        TPackingPosition::Write(stream_, position);
        return lastLength_ = stream_.SizeInBytes();
    }
    const TCPSTab& table = table_.Get();
    if (TPieceSets s{}; KeysOfPosition(keys_, s, position)) {
        if (const int n = WriteCompact(table, s.pawnMasks); n > 0) {
            lastCompact_ = true;
            return lastLength_ = n;
        }
    }
    stream_.SetBuffer(buffer_);
    stream_.WriteBits(0, 1);
    TPackingPosition::Write(stream_, position);
    return lastLength_ = stream_.SizeInBytes();
}

int TCPSPackingPosition::PackBoard(const std::int8_t* board, int castling, int side, int enPassant) {
    lastCompact_ = false;
    lastBlock_ = false;
    lastLength_ = 0;
    TPieceSets s;
    if (mode_ != 1 || !KeysOfBoard(keys_, s, board, castling, side, enPassant, block_)) return 0;
    const int n = WriteCompact(table_.Get(), s.pawnMasks);
    if (n <= 0) return 0;
    lastCompact_ = true;
    lastBlock_ = true;
    return lastLength_ = n;
}

// ---------------------------------------------------------------------------

TCPSUnpackingPosition::TCPSUnpackingPosition(int mode, const std::string& tableFileName)
    : mode_(mode), table_(mode == 1, tableFileName) {}

namespace {

// The bits of a zero-padded key copy of eight words, bit 0 of word 0 first;
// zeros past the copy.
class TCodeBits {
public:
    explicit TCodeBits(const std::uint32_t (&words)[8], std::uint32_t position) : position_(position) {
        std::memcpy(bytes_, words, sizeof words);
    }
    // The next 57 bits or more, the next one in bit 0.
    std::uint64_t Peek() const {
        std::uint64_t v;
        std::memcpy(&v, bytes_ + std::min(position_ >> 3, kEnd), sizeof v);
        return v >> (position_ & 7);
    }
    std::uint32_t Take(std::uint32_t n) {
        const auto v = static_cast<std::uint32_t>(Peek() & ((std::uint64_t{1} << n) - 1));
        position_ += n;
        return v;
    }
    void Skip(std::uint32_t n) { position_ += n; }
    std::uint32_t Position() const { return position_; }

private:
    // The words' bytes in memory order, as the words hold their bits on a
    // little-endian host, and zeros up to kEnd + 8.
    static constexpr std::uint32_t kEnd = 40;
    std::uint8_t bytes_[kEnd + 8] = {};
    std::uint32_t position_;
};

}  // namespace

int TCPSUnpackingPosition::ReadCompact(const TCPSUnPackTab& t) {
    TCPSKeyRecord& k = keys_;
    k = TCPSKeyRecord{};
    bool ok = true;
    TCodeBits in(buffer_, 1);  // after the leading bit
    auto get = [&](const cps::Section& s) -> std::uint32_t {
        std::uint32_t used = 0;
        const std::int32_t v = t.DecodeBits(s, in.Peek(), used);
        in.Skip(used);
        ok &= v >= 0;
        return v >= 0 ? static_cast<std::uint32_t>(v) : 0;
    };
    k.PawnStructure[0] = get(cps::PawnStructure[0]);
    k.PawnStructure[1] = get(cps::PawnStructure[1]);
    k.MajorSignature = get(cps::MajorSignature);
    k.MinorSignature = get(cps::MinorSignature);
    if (!ok) return 0;
    UnpackSignatures(k);
    for (int f = 0; f < 8; ++f) {
        for (int c = 0; c < 2; ++c) {
            switch (k.PawnClass[c][f]) {
                case 1:
                    k.PawnIndex[c][f] = static_cast<std::uint8_t>(get(cps::PawnsClass1(c, f)));
                    break;
                case 2:
                    k.PawnIndex[c][f] = static_cast<std::uint8_t>(get(cps::PawnsClass2(c, f)));
                    break;
                case 3:
                    k.PawnIndex[c][f] = static_cast<std::uint8_t>(in.Take(6));
                    break;
                default:
                    break;
            }
        }
    }
    for (int c = 0; c < 2; ++c) {
        if (k.QueenCount[c] == 1) k.Queens[c] = get(cps::OneQueen[c]);
        if (k.QueenCount[c] == 2) k.Queens[c] = get(cps::TwoQueens[c]);
    }
    for (int c = 0; c < 2; ++c) {
        const int rookClass = k.RookClass[c];
        if (rookClass == 0 || rookClass == 1 || rookClass == 4) k.King[c] = get(cps::King[c]);
        if (rookClass == 1) k.Rooks[c] = get(cps::RookClass1[c]);
        if (rookClass == 4) k.Rooks[c] = get(cps::TwoRooks[c]);
        if (rookClass == 5) k.Rooks[c] = get(cps::RookClass5[c]);
        if (rookClass == 6) k.Rooks[c] = get(cps::RookClass6[c]);
    }
    for (int c = 0; c < 2; ++c) {
        if (k.BishopFlags[c] == 1) k.Bishops[c] = get(cps::LightBishop[c]);
        if (k.BishopFlags[c] == 2) k.Bishops[c] = get(cps::DarkBishop[c]) << 5;
        if (k.BishopFlags[c] == 3) k.Bishops[c] = get(cps::TwoBishops[c]);
    }
    for (int c = 0; c < 2; ++c) {
        if (k.KnightCount[c] == 1) k.Knights[c] = get(cps::OneKnight[c]);
        if (k.KnightCount[c] == 2) k.Knights[c] = get(cps::TwoKnights[c]);
    }
    k.EnPassantFile = static_cast<std::uint8_t>(in.Take(1) ? in.Take(3) : 8);
    k.SideToMove = static_cast<std::uint8_t>(in.Take(1));
    // Whole within the bytes given, as a stream read would have found it.
    const std::uint32_t bytes = (in.Position() + 7) / 8;
    return ok && bytes <= static_cast<std::uint32_t>(stream_.Capacity()) ? static_cast<int>(bytes) : 0;
}

int TCPSUnpackingPosition::Unpack(const std::uint8_t* bytes, std::size_t size,
                                  vqchess::TGenerator& position) {
    ResetStreamOnto(stream_, buffer_, bytes, size);
    const TCPSUnPackTab* table = mode_ == 1 ? &table_.Get() : nullptr;
    lastWasCompact_ = table && stream_.ReadBit() == 1;
    TBoardBlock b;
    int length = 0;
    if (lastWasCompact_) {
        length = ReadCompact(*table);
        if (length && !BlockFromKeys(keys_, b)) length = 0;
    } else if (TUnpackingPosition::DecodeInto(stream_, b)) {
        length = BytesTaken(stream_);
    }
    if (length) position.BoardBlock() = b;
    return length;
}

int TCPSUnpackingPosition::CodeLength(const std::uint8_t* bytes, std::size_t size) {
    ResetStreamOnto(stream_, buffer_, bytes, size);
    const TCPSUnPackTab* table = mode_ == 1 ? &table_.Get() : nullptr;
    if (table && stream_.ReadBit() == 1) return ReadCompact(*table);
    return TUnpackingPosition::Skip(stream_) ? BytesTaken(stream_) : 0;
}

}  // namespace arbor

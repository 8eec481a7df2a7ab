// The compact position code: key record from and to a position, packing
// through the pack table, unpacking through the decoding trees.
#include "arbor/CompactPositionCode.h"

#include <array>
#include <bit>
#include <cstring>
#include <utility>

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
// 1 for a light square (b1), 0 for a dark one (a1).
constexpr int ColourOfIndex(int index) {
    return (index ^ (index >> 3)) & 1;
}
// Position among the 32 squares of its colour (b1 = 0, d1 = 1, ... for light).
constexpr int ColourIndexOf(int index) {
    return index >> 1;
}
constexpr int IndexOfColourIndex(int colourIndex, int light) {
    const int rank = colourIndex >> 2;
    return 8 * rank + 2 * (colourIndex & 3) + (light ^ (rank & 1));
}

// Pawn class (0 none, 1, 2, 3 = three or more) and index within the class of
// a file's pawn mask (bit r = a pawn on rank r + 2). Class 2 indexes the rank
// pairs (low < high) in the order (0,1), (0,2), (1,2), (0,3), ...; class 3
// keeps the mask.
struct PawnFile {
    std::uint8_t cls;
    std::uint8_t index;
};
constexpr std::array<PawnFile, 64> kPawnFileOfMask = [] {
    std::array<PawnFile, 64> t{};
    for (int mask = 1; mask < 64; ++mask) {
        const int n = std::popcount(static_cast<unsigned>(mask));
        const int low = std::countr_zero(static_cast<unsigned>(mask)),
                  high = 31 - std::countl_zero(static_cast<unsigned>(mask));
        t[mask].cls = static_cast<std::uint8_t>(n < 3 ? n : 3);
        t[mask].index = static_cast<std::uint8_t>(n == 1 ? low : n == 2 ? high * (high - 1) / 2 + low : mask);
    }
    return t;
}();
constexpr int kPairIndexCount = 15;
// Mask of a class-2 index.
constexpr std::array<std::uint8_t, kPairIndexCount> kMaskOfPairIndex = [] {
    std::array<std::uint8_t, kPairIndexCount> t{};
    for (int mask = 0; mask < 64; ++mask)
        if (kPawnFileOfMask[mask].cls == 2) t[kPawnFileOfMask[mask].index] = static_cast<std::uint8_t>(mask);
    return t;
}();

// Rook class by plain rooks (0..2) and castling flags (0..3); -1 = none.
constexpr int kRookClass[3][4] = {{0, 2, 3, 7}, {1, 5, 6, -1}, {4, -1, -1, -1}};
// Plain rooks and castling flags of each rook class.
constexpr int kPlainRooksOfClass[8] = {0, 1, 0, 0, 2, 1, 1, 0};
constexpr int kCastlingOfClass[8] = {0, 0, 1, 2, 0, 1, 2, 3};

constexpr int BishopIndexPair(int light, int dark) {
    return light | dark << 5;
}

// One square index, or lower * 64 + higher.
std::uint32_t SquaresField(const int* squares, int count) {
    if (count == 1) return static_cast<std::uint32_t>(squares[0]);
    if (count == 2) {
        const int lo = squares[0] < squares[1] ? squares[0] : squares[1];
        const int hi = squares[0] ^ squares[1] ^ lo;
        return static_cast<std::uint32_t>(lo * 64 + hi);
    }
    return 0;
}

}  // namespace

static bool BlockFromKeys(const TCPSKeyRecord& k, TBoardBlock& out);

namespace {

// The pieces of a position as the record takes them.
struct TPieceSets {
    std::uint8_t masks[2][8] = {};
    int kings[2] = {-1, -1};
    int knights[2][2], rooks[2][2], queens[2][2];
    int knightCount[2] = {0, 0}, rookCount[2] = {0, 0}, queenCount[2] = {0, 0};
    int bishops[2][2] = {{-1, -1}, {-1, -1}};  // by colour, then light/dark square colour index
    int castling[2] = {0, 0};

    // Adds a piece of a kind as the piece list holds it (castling rooks of
    // kind 7); false for one the record cannot take.
    bool Place(int kind, int sq) {
        if (sq & 0x88) return false;
        const int c = kind & 16 ? 1 : 0, index = IndexOf(sq);
        switch (kind & ~16) {
            case 1: {
                const int rank = sq >> 4;
                if (rank == 0 || rank == 7) return false;
                masks[c][sq & 7] |= static_cast<std::uint8_t>(1 << (rank - 1));
                break;
            }
            case 2:
                return AddKnight(c, index);
            case 3:
                return AddBishop(c, index);
            case 4:
                return AddRook(c, index);
            case 5:
                if (queenCount[c] == 2) return false;
                queens[c][queenCount[c]++] = index;
                break;
            case 6:
                if (kings[c] >= 0) return false;
                kings[c] = index;
                break;
            case 7: {
                const int corner = c ? 0x70 : 0x00;
                const int flag = sq == corner + 7 ? 1 : sq == corner ? 2 : 0;
                if (flag == 0 || (castling[c] & flag)) return false;
                castling[c] |= flag;
                break;
            }
            default:
                return false;
        }
        return true;
    }
    bool AddKnight(int c, int index) {
        if (knightCount[c] == 2) return false;
        knights[c][knightCount[c]++] = index;
        return true;
    }
    bool AddBishop(int c, int index) {
        int& slotOfColour = bishops[c][ColourOfIndex(index) ? 0 : 1];
        if (slotOfColour >= 0) return false;
        slotOfColour = ColourIndexOf(index);
        return true;
    }
    bool AddRook(int c, int index) {
        if (rookCount[c] == 2) return false;
        rooks[c][rookCount[c]++] = index;
        return true;
    }
};

// The record from the pieces; the order in which they were placed does not
// matter. With a block, it also gets the position that decoding the record
// builds (BlockFromKeys), straight from the pieces.
bool KeysFromSets(TCPSKeyRecord& k, const TPieceSets& s, int enPassant, int side, TBoardBlock* block) {
    const auto& masks = s.masks;
    const auto& kings = s.kings;
    const auto& knights = s.knights;
    const auto& rooks = s.rooks;
    const auto& queens = s.queens;
    const auto& knightCount = s.knightCount;
    const auto& rookCount = s.rookCount;
    const auto& queenCount = s.queenCount;
    const auto& bishops = s.bishops;
    const auto& castling = s.castling;
    for (int c = 0; c < 2; ++c) {
        if (kings[c] < 0) return false;
        const int rookClass = kRookClass[rookCount[c]][castling[c]];
        if (rookClass < 0 || (castling[c] && kings[c] != (c ? 60 : 4))) return false;
        for (int f = 0; f < 8; ++f) {
            const PawnFile file = kPawnFileOfMask[masks[c][f]];
            k.PawnStructure[c] |= static_cast<std::uint32_t>(file.cls) << (2 * f);
            k.PawnIndex[c][f] = file.index;
            k.PawnClass[c][f] = file.cls;
        }
        const int bishopFlags = (bishops[c][0] >= 0 ? 1 : 0) | (bishops[c][1] >= 0 ? 2 : 0);
        k.Bishops[c] = static_cast<std::uint32_t>(
            BishopIndexPair(bishops[c][0] >= 0 ? bishops[c][0] : 0, bishops[c][1] >= 0 ? bishops[c][1] : 0));
        k.King[c] = static_cast<std::uint32_t>(kings[c]);
        k.Knights[c] = SquaresField(knights[c], knightCount[c]);
        k.Rooks[c] = SquaresField(rooks[c], rookCount[c]);
        k.Queens[c] = SquaresField(queens[c], queenCount[c]);
        const int shift = c ? 0 : 4;
        k.MinorSignature |= static_cast<std::uint32_t>(knightCount[c] << 2 | bishopFlags) << shift;
        k.MajorSignature |= static_cast<std::uint32_t>(rookClass << 2 | queenCount[c]) << (c ? 0 : 5);
        // The working fields as UnpackSignatures derives them.
        k.KnightCount[c] = static_cast<std::uint8_t>(knightCount[c]);
        k.BishopFlags[c] = static_cast<std::uint8_t>(bishopFlags);
        k.RookClass[c] = static_cast<std::uint8_t>(rookClass);
        k.QueenCount[c] = static_cast<std::uint8_t>(queenCount[c]);
        k.CastlingFlags[c] = static_cast<std::uint8_t>(castling[c]);
    }
    k.EnPassantFile = static_cast<std::uint8_t>(enPassant ? enPassant & 7 : 8);
    k.SideToMove = static_cast<std::uint8_t>(side & 1);
    if (!block) return true;

    // The slots as BlockFromKeys fills them: pawns by file, then rank; the
    // lower knight first; the light bishop before the dark one; the rooks by
    // square; a second queen in the first free slot after the pawns.
    TBoardBlock& b = *block;
    b = TBoardBlock{};
    std::memset(b.Squares, kNoSquare, sizeof b.Squares);
    auto place = [&](int slot, int kind, int index) {
        const int sq = SquareOf(index);
        b.Kinds[slot] = static_cast<std::uint8_t>(kind);
        b.Squares[slot] = static_cast<std::uint8_t>(sq);
        b.Board[sq] = vqchess::KindToBoardValue[kind];
        b.Board[sq + 8] = static_cast<std::uint8_t>(slot);
    };
    auto placeTwo = [&](int slot, int kind, const int* indices, int count) {
        if (count == 2 && indices[0] > indices[1]) {
            place(slot, kind, indices[1]);
            place(slot + 1, kind, indices[0]);
            return;
        }
        for (int i = 0; i < count; ++i) place(slot + i, kind, indices[i]);
    };
    for (int c = 0; c < 2; ++c) {
        const int base = 16 * c, colour = 16 * c;
        // The file masks as one word: its bits rise by file, then rank.
        int pawnSlot = base;
        const std::uint8_t pawnValue = vqchess::KindToBoardValue[1 + colour];
        for (std::uint64_t left = vqbytes::LoadLE64(masks[c]); left != 0; left &= left - 1) {
            if (pawnSlot == base + 8) return false;
            const int bit = std::countr_zero(left);
            const int sq = 16 * ((bit & 7) + 1) + (bit >> 3);
            b.Kinds[pawnSlot] = static_cast<std::uint8_t>(1 + colour);
            b.Squares[pawnSlot] = static_cast<std::uint8_t>(sq);
            b.Board[sq] = pawnValue;
            b.Board[sq + 8] = static_cast<std::uint8_t>(pawnSlot++);
        }
        placeTwo(base + 8, 2 + colour, knights[c], knightCount[c]);
        int bishopSlot = base + 10;
        if (bishops[c][0] >= 0) place(bishopSlot++, 3 + colour, IndexOfColourIndex(bishops[c][0], 1));
        if (bishops[c][1] >= 0) place(bishopSlot, 3 + colour, IndexOfColourIndex(bishops[c][1], 0));
        int rookIndices[4], rookKinds[4], rooksHeld = 0;
        const int back = c ? 56 : 0;
        for (int i = 0; i < rookCount[c]; ++i)
            rookIndices[rooksHeld] = rooks[c][i], rookKinds[rooksHeld++] = 4;
        if (castling[c] & 2) rookIndices[rooksHeld] = back, rookKinds[rooksHeld++] = 7;
        if (castling[c] & 1) rookIndices[rooksHeld] = back + 7, rookKinds[rooksHeld++] = 7;
        if (rooksHeld == 2 && rookIndices[0] > rookIndices[1]) {
            std::swap(rookIndices[0], rookIndices[1]);
            std::swap(rookKinds[0], rookKinds[1]);
        }
        for (int i = 0; i < rooksHeld; ++i) place(base + 12 + i, rookKinds[i] + colour, rookIndices[i]);
        place(base + 15, 6 + colour, kings[c]);
        if (queenCount[c] > 0) {
            const int lo = queenCount[c] == 2 && queens[c][1] < queens[c][0] ? 1 : 0;
            place(base + 14, 5 + colour, queens[c][lo]);
            if (queenCount[c] == 2) {
                int free = pawnSlot;
                while (free < base + 15 && b.Kinds[free] != 0) ++free;
                if (free == base + 15) return false;
                place(free, 5 + colour, queens[c][1 - lo]);
            }
        }
    }
    b.Side = k.SideToMove;
    b.EnPassant =
        static_cast<std::uint8_t>(k.EnPassantFile == 8 ? 0 : k.EnPassantFile + (b.Side ? 0x20 : 0x50));
    return true;
}

// The record from the pieces visit(place) hands to place(kind, square).
template <class Visit>
bool KeysFromPieces(TCPSKeyRecord& k, int enPassant, int side, Visit visit) {
    k = TCPSKeyRecord{};
    TPieceSets s;
    if (!visit([&](int kind, int sq) { return s.Place(kind, sq); })) return false;
    return KeysFromSets(k, s, enPassant, side, nullptr);
}

}  // namespace

bool KeysFromPosition(TCPSKeyRecord& k, const vqchess::TGenerator& position) {
    const TBoardBlock& b = position.BoardBlock();
    return KeysFromPieces(k, b.EnPassant, b.Side, [&](auto place) {
        for (int slot = 0; slot < vqchess::SlotCount; ++slot)
            if (b.Kinds[slot] != 0 && !place(b.Kinds[slot], b.Squares[slot])) return false;
        return true;
    });
}

bool KeysFromBoard(TCPSKeyRecord& k, const std::int8_t* board, int castling, int side, int enPassant,
                   TBoardBlock* block) {
    // Refused as the piece lists would refuse the board or the code cannot
    // take it: values out of range, more than 16 pieces or 8 pawns a side,
    // not one king a side. A rook on its corner with its castling right is a
    // castling rook.
    k = TCPSKeyRecord{};
    TPieceSets s;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    // Bit 7 of each byte of x that is 0.
    auto zeroBytes = [](std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & kHigh; };
    // Pawn masks of the files as bytes (byte f: bit r - 1 for a pawn on rank r).
    std::uint64_t pawnMasks[2] = {0, 0};
    int pawns[2] = {0, 0};
    // A rank's 8 squares are read as one word: its pawns are taken at once,
    // the other pieces one by one.
    for (int rank = 0; rank < 8; ++rank) {
        const std::uint64_t w = vqbytes::LoadLE64(reinterpret_cast<const std::uint8_t*>(board + 16 * rank));
        const std::uint64_t whitePawns = zeroBytes(w ^ 0x0101010101010101ull), blackPawns = zeroBytes(~w);
        if ((whitePawns | blackPawns) != 0) {
            if (rank == 0 || rank == 7) return false;
            pawnMasks[0] |= (whitePawns >> 7) << (rank - 1);
            pawnMasks[1] |= (blackPawns >> 7) << (rank - 1);
            // The top byte of the product sums the bytes (each 0 or 1).
            constexpr std::uint64_t kOnes = 0x0101010101010101ull;
            pawns[0] += static_cast<int>(((whitePawns >> 7) * kOnes) >> 56);
            pawns[1] += static_cast<int>(((blackPawns >> 7) * kOnes) >> 56);
        }
        for (std::uint64_t occupied = (((w & kLow7) + kLow7) | w) & kHigh & ~(whitePawns | blackPawns);
             occupied != 0; occupied &= occupied - 1) {
            const int file = std::countr_zero(occupied) >> 3;
            const int v = static_cast<std::int8_t>(w >> (8 * file));
            const int index = 8 * rank + file;
            const int c = v < 0 ? 1 : 0;
            switch (v) {
                case vqchess::ptKnight:
                case -vqchess::ptKnight:
                    if (!s.AddKnight(c, index)) return false;
                    break;
                case vqchess::ptBishop:
                case -vqchess::ptBishop:
                    if (!s.AddBishop(c, index)) return false;
                    break;
                case vqchess::ptRook:
                case -vqchess::ptRook: {
                    // Flag 1 on the h-file corner, 2 on the a-file corner of the own back rank.
                    const int corner = rank != 7 * c ? 0 : file == 7 ? 1 : file == 0 ? 2 : 0;
                    if (corner != 0 && (castling >> (2 * c) & corner) != 0) {
                        s.castling[c] |= corner;
                    } else if (!s.AddRook(c, index)) {
                        return false;
                    }
                    break;
                }
                case vqchess::ptQueen:
                case -vqchess::ptQueen:
                    if (s.queenCount[c] == 2) return false;
                    s.queens[c][s.queenCount[c]++] = index;
                    break;
                case vqchess::ptKing:
                case -vqchess::ptKing:
                    if (s.kings[c] >= 0) return false;
                    s.kings[c] = index;
                    break;
                default:
                    return false;
            }
        }
    }
    for (int c = 0; c < 2; ++c) {
        for (int f = 0; f < 8; ++f) s.masks[c][f] = static_cast<std::uint8_t>(pawnMasks[c] >> (8 * f));
        const int pieces = pawns[c] + s.knightCount[c] + (s.bishops[c][0] >= 0) + (s.bishops[c][1] >= 0) +
                           s.rookCount[c] + (s.castling[c] & 1) + (s.castling[c] >> 1) + s.queenCount[c] +
                           (s.kings[c] >= 0);
        if (pawns[c] > 8 || pieces > 16) return false;
    }
    return KeysFromSets(k, s, vqchess::IsSquare(enPassant) ? enPassant : 0, side, block);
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
            if (cls == 3 && index < 64 && kPawnFileOfMask[index].cls == 3) mask = index;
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

int TCPSPackingPosition::WriteCompact(const TCPSTab& t) {
    const TCPSKeyRecord& k = keys_;
    // The bits gather in a word and go out 32 at a time, as the bit stream
    // would write them into the buffer; past its 256 bits the code does not fit.
    std::uint64_t pending = 0;
    std::uint32_t pendingBits = 0, total = 0;
    int words = 0;
    bool missing = false;
    // Values have no bits above their length (code words are checked so when
    // the table is read).
    auto write = [&](std::uint32_t value, std::uint32_t n) {
        total += n;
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
    for (int f = 0; f < 8; ++f) {
        for (int c = 0; c < 2; ++c) {
            switch (k.PawnClass[c][f]) {
                case 1:
                    put(cps::PawnsClass1(c, f), k.PawnIndex[c][f]);
                    break;
                case 2:
                    put(cps::PawnsClass2(c, f), k.PawnIndex[c][f]);
                    break;
                case 3:
                    write(k.PawnIndex[c][f], 6);
                    break;
                default:
                    break;
            }
        }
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
    if (KeysFromPosition(keys_, position)) {
        if (const int n = WriteCompact(table); n > 0) {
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
    if (mode_ != 1 || !KeysFromBoard(keys_, board, castling, side, enPassant, &block_)) return 0;
    const int n = WriteCompact(table_.Get());
    if (n <= 0) return 0;
    lastCompact_ = true;
    lastBlock_ = true;
    return lastLength_ = n;
}

// ---------------------------------------------------------------------------

TCPSUnpackingPosition::TCPSUnpackingPosition(int mode, const std::string& tableFileName)
    : mode_(mode), table_(mode == 1, tableFileName) {}

bool TCPSUnpackingPosition::ReadCompact(const TCPSUnPackTab& t) {
    TCPSKeyRecord& k = keys_;
    k = TCPSKeyRecord{};
    bool ok = true;
    auto bit = [this] { return stream_.ReadBit(); };
    auto get = [&](const cps::Section& s) -> std::uint32_t {
        const std::int32_t v = t.Decode(s, bit);
        ok &= v >= 0;
        return v >= 0 ? static_cast<std::uint32_t>(v) : 0;
    };
    k.PawnStructure[0] = get(cps::PawnStructure[0]);
    k.PawnStructure[1] = get(cps::PawnStructure[1]);
    k.MajorSignature = get(cps::MajorSignature);
    k.MinorSignature = get(cps::MinorSignature);
    if (!ok) return false;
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
                    k.PawnIndex[c][f] = static_cast<std::uint8_t>(stream_.ReadBits(6));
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
    k.EnPassantFile = static_cast<std::uint8_t>(stream_.ReadBit() ? stream_.ReadBits(3) : 8);
    k.SideToMove = static_cast<std::uint8_t>(stream_.ReadBit());
    return ok;
}

int TCPSUnpackingPosition::Unpack(const std::uint8_t* bytes, std::size_t size,
                                  vqchess::TGenerator& position) {
    ResetStreamOnto(stream_, buffer_, bytes, size);
    const TCPSUnPackTab* table = mode_ == 1 ? &table_.Get() : nullptr;
    lastWasCompact_ = table && stream_.ReadBit() == 1;
    TBoardBlock b;
    const bool ok = lastWasCompact_ ? ReadCompact(*table) && BlockFromKeys(keys_, b)
                                    : TUnpackingPosition::DecodeInto(stream_, b);
    const int length = ok ? BytesTaken(stream_) : 0;
    if (length) position.BoardBlock() = b;
    return length;
}

int TCPSUnpackingPosition::CodeLength(const std::uint8_t* bytes, std::size_t size) {
    ResetStreamOnto(stream_, buffer_, bytes, size);
    const TCPSUnPackTab* table = mode_ == 1 ? &table_.Get() : nullptr;
    const bool compact = table && stream_.ReadBit() == 1;
    const bool ok = compact ? ReadCompact(*table) : TUnpackingPosition::Skip(stream_);
    return ok ? BytesTaken(stream_) : 0;
}

}  // namespace arbor

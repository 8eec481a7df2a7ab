// Upkeep of the packed board key, piece by piece.
#include "db/records/trees/TPackedBoardKey.h"

#include <algorithm>
#include <array>
#include <bit>

namespace vqdb {
namespace {

using D = TPackedBoardData;

// The first of the two 6-bit square indices in a field; a lone piece of a kind is kept here.
constexpr std::uint32_t Low(std::uint32_t field) {
    return field & 63;
}
constexpr std::uint32_t High(std::uint32_t field) {
    return (field >> 6) & 63;
}
// A two-piece field, the higher square index in low.
constexpr std::uint32_t PairOf(std::uint32_t a, std::uint32_t b) {
    return std::max(a, b) | std::min(a, b) << 6;
}
constexpr bool IsLight(int index) {
    return ((index ^ (index >> 3)) & 1) != 0;
}
// Numbers the 15 pairs of different ranks 0 to 5 without gaps, whatever the order of the
// arguments: ranks 4 and 1 give 4 * 3 / 2 + 1 = 7.
constexpr std::uint8_t PairCode(int x, int y) {
    const int a = std::min(x, y), b = std::max(x, y);
    return static_cast<std::uint8_t>(b * (b - 1) / 2 + a);
}
struct TPair {
    std::uint8_t a, b;
};
// The inverse of PairCode, filled from it at compile time so the two cannot disagree; entry 7 is
// the pair 1, 4.
constexpr std::array<TPair, 15> kPairs = [] {
    std::array<TPair, 15> t{};
    for (int b = 1; b < 6; ++b)
        for (int a = 0; a < b; ++a)
            t[PairCode(a, b)] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
    return t;
}();

// Each side has four bits: two bishop flags (1 light, 2 dark), then the knight count in two bits.
// Side 0 takes the upper four.
constexpr int MinorShift(int side) {
    return side ? 0 : 4;
}
// Each side has five bits: the queen count in two, then the rook state in three. Side 0 takes the
// upper five.
constexpr int MajorShift(int side) {
    return side ? 0 : 5;
}
constexpr std::uint32_t HCorner(int side) {
    return side ? 63 : 7;
}
constexpr std::uint32_t ACorner(int side) {
    return side ? 56 : 0;
}

}  // namespace

// Writes the starting position. The board is kept by pointer and must stay alive while moves are
// fed in, as PawnMoved reads it. Knights 0x046 are squares 6 and 1; the minor field 0xBB is two
// knights and both bishop flags for either side.
void TPackedBoardKey::Init(const std::int8_t* board) {
    board_ = board;
    d_.pawnCounts[0] = d_.pawnCounts[1] = 0x5555;
    // One pawn per file is stored as its plain rank number, counted from the second rank: 0 for
    // side 0 and 5 for side 1.
    for (int f = 0; f < 8; ++f) {
        d_.pawnFiles[f] = 0;
        d_.pawnFiles[8 + f] = 5;
    }
    d_.features[D::kMinor] = 0xBB;
    d_.features[D::kMajor] = 0x3BD;
    d_.features[D::kKing] = 4;
    d_.features[D::kKing + 1] = 60;
    d_.features[D::kKnights] = 0x046;
    d_.features[D::kKnights + 1] = 0xE7E;
    d_.features[D::kBishops] = 0x022;
    d_.features[D::kBishops + 1] = 0x3DD;
    d_.features[D::kRooks] = 0x007;
    d_.features[D::kRooks + 1] = 0xE3F;
    d_.features[D::kQueens] = 3;
    d_.features[D::kQueens + 1] = 59;
    d_.enPassant = 0;
    d_.side = 0;
    d_.overflow = 0;
    d_.currentSide = 0;
}

// States: 0 no rook, 1 one rook, 2 one on the h corner with its castling right, 3 the same on the
// a corner, 4 two rooks, 5 two with the h right, 6 two with the a right, 7 two with both rights. A
// rook with a right is implied by the state; in 5 and 6 the low square is the other rook.
int TPackedBoardKey::RookState(int side) const {
    return static_cast<int>((d_.features[D::kMajor] >> (MajorShift(side) + 2)) & 7);
}

// Replaces the three state bits and leaves the queen counts alone: state 6 for side 0 turns 0x3BD
// into 0x33D. The rook field is marked too, since its meaning depends on the state.
void TPackedBoardKey::SetRookState(int side, int state) {
    const int shift = MajorShift(side) + 2;
    std::uint32_t& major = d_.features[D::kMajor];
    major = (major & ~(7u << shift)) | static_cast<std::uint32_t>(state) << shift;
    Mark(MaskOfFeature(D::kMajor) | MaskOfFeature(D::kRooks + side));
}

// Reads any bit group of the side's minor bits: shift 0 gives the bishop flags, shift 2 the knight
// count.
int TPackedBoardKey::MinorCount(int side, int shift, int width) const {
    return static_cast<int>((d_.features[D::kMinor] >> (MinorShift(side) + shift)) & ((1u << width) - 1));
}

// The value 3 stands for three or more pawns.
int TPackedBoardKey::PawnCount(int side, int file) const {
    return static_cast<int>((d_.pawnCounts[side] >> (2 * file)) & 3);
}

// The count decides how the value is read: 1 a rank, 2 a pair code, 3 a bit mask of ranks. Both
// are therefore written together.
void TPackedBoardKey::SetPawnFile(int side, int file, int count, std::uint8_t value) {
    std::uint32_t& counts = d_.pawnCounts[side];
    counts = (counts & ~(3u << (2 * file))) | static_cast<std::uint32_t>(count) << (2 * file);
    d_.pawnFiles[8 * side + file] = value;
    Mark(MaskOfCount(side) | MaskOfFile(8 * side + file));
}

void TPackedBoardKey::PawnRemoved(int side, int file, int rank) {
    const std::uint8_t v = d_.pawnFiles[8 * side + file];
    switch (PawnCount(side, file)) {
        case 1:
            SetPawnFile(side, file, 0, 0);
            break;
        case 2: {
            // The bound keeps the lookup inside the table of 15 pairs.
            const TPair p = kPairs[v < 15 ? v : 0];
            SetPawnFile(side, file, 1, rank == p.a ? p.b : p.a);
            break;
        }
        case 3: {
            const auto rest = static_cast<std::uint8_t>(v & ~(1u << rank));
            // Exactly three pawns become two, so the mask must turn into a pair code. Mask 001011
            // without rank 1 leaves ranks 0 and 3, code 3. With more pawns the mask form stays.
            if (std::popcount(static_cast<unsigned>(v)) == 3) {
                const int a = std::countr_zero(static_cast<unsigned>(rest));
                const int b = 31 - std::countl_zero(static_cast<unsigned>(rest));
                SetPawnFile(side, file, 2, PairCode(a, b));
            } else {
                SetPawnFile(side, file, 3, rest);
            }
            break;
        }
        default:
            break;
    }
}

void TPackedBoardKey::PawnAdded(int side, int file, int rank) {
    const std::uint8_t v = d_.pawnFiles[8 * side + file];
    switch (PawnCount(side, file)) {
        case 0:
            SetPawnFile(side, file, 1, static_cast<std::uint8_t>(rank));
            break;
        case 1:
            SetPawnFile(side, file, 2, PairCode(v, rank));
            break;
        case 2: {
            const TPair p = kPairs[v < 15 ? v : 0];
            // The third pawn changes the form from pair code to mask, so both old ranks are
            // unpacked first.
            SetPawnFile(side, file, 3, static_cast<std::uint8_t>((1 << p.a) | (1 << p.b) | (1 << rank)));
            break;
        }
        default:
            SetPawnFile(side, file, 3, static_cast<std::uint8_t>(v | (1 << rank)));
            break;
    }
}

void TPackedBoardKey::PawnMoved(int from, int to, [[maybe_unused]] int offset, int side) {
    const int file = from & 7, rank = (from >> 4) - 1, toFile = to & 7, toRank = (to >> 4) - 1;
    // The last rank a pawn can stand on before promoting; the target rank would fall outside the
    // stored 0 to 5.
    if (rank == (side ? 0 : 5)) {
        // Promotion: the new piece comes through PiecePlaced. The older
        // build's key keeps counting the pawn beside it.
#ifndef VQ_DB_LEGACY
        PawnRemoved(side, file, rank);
#endif
        return;
    }
    if (file != toFile) {
        PawnRemoved(side, file, rank);
        PawnAdded(side, toFile, toRank);
        return;
    }
    std::uint8_t& v = d_.pawnFiles[8 * side + file];
    switch (PawnCount(side, file)) {
        case 1:
            v = static_cast<std::uint8_t>(toRank);
            Mark(MaskOfFile(8 * side + file));
            break;
        case 2:
            // Removing first brings the file to one plain rank, from which adding forms the new
            // pair code.
            PawnRemoved(side, file, rank);
            PawnAdded(side, file, toRank);
            break;
        case 3:
            // Clears the old rank's bit and sets the new one; the number of pawns does not change.
            v = static_cast<std::uint8_t>(v ^ (1 << rank) ^ (1 << toRank));
            Mark(MaskOfFile(8 * side + file));
            break;
        default:
            break;
    }
#ifndef VQ_DB_LEGACY
    // The older build's keys take no e.p. right from a double step.
    if ((offset & 0x70) == (side ? 0x60 : 0x20) && board_) {
        const int enemy = side ? 1 : -1;
        // The right is recorded only when an enemy pawn stands beside the target square, so
        // positions without such a neighbour get the same key as after any other move. The file
        // tests keep the reads within the row.
        if ((toFile < 7 && board_[to + 1] == enemy) || (toFile > 0 && board_[to - 1] == enemy)) {
            // Odd values keep the a file (1) apart from no right (0); the e file gives 9.
            d_.enPassant = static_cast<std::uint8_t>(toFile * 2 + 1);
            Mark(kMaskEnPassant);
        }
    }
#endif
}

// Must run before the rook field is changed: a rook leaving its corner with a castling right is
// implied by the state and has to be written into the field first. True means both squares are now
// explicit. From state 7 a rook leaving square 7 gives state 6, the field holding 7 until the
// caller overwrites it.
bool TPackedBoardKey::RookLeaves(int square, int side) {
    const std::uint32_t index = static_cast<std::uint32_t>(SquareIndex(square));
    std::uint32_t& rooks = Feature(D::kRooks + side);
    const int state = RookState(side);
    if (index == HCorner(side) && (state == 2 || state == 5 || state == 7)) {
        if (state == 5)
            rooks = PairOf(index, Low(rooks));
        else
            rooks = index;
        SetRookState(side, state == 7 ? 6 : state == 2 ? 1 : 4);
    } else if (index == ACorner(side) && (state == 3 || state == 6 || state == 7)) {
        if (state == 6)
            rooks = PairOf(index, Low(rooks));
        else
            rooks = index;
        SetRookState(side, state == 7 ? 5 : state == 3 ? 1 : 4);
    }
    return RookState(side) == 4;
}

void TPackedBoardKey::PieceMoved(std::uint8_t square, int type, int offset, int side) {
    d_.currentSide = static_cast<std::uint8_t>(side);
    // After an overflow the fields no longer describe the board, so further upkeep stops.
    if (d_.overflow) return;
    // A right lasts for one move; it is cleared before PawnMoved may set a new one.
    if (d_.enPassant) {
        d_.enPassant = 0;
        Mark(kMaskEnPassant);
    }
    const int from = square & 0x77, to = (from + offset) & 0x77;
    const auto f = static_cast<std::uint32_t>(SquareIndex(from)),
               t = static_cast<std::uint32_t>(SquareIndex(to));
    auto movePair = [&](int feature, int count) {
        std::uint32_t& field = Feature(feature);
        if (count == 2) {
            std::uint32_t low = Low(field), high = High(field);
            if (high == f)
                high = t;
            else if (low == f)
                low = t;
            // Packing again restores the order, so equal placements give equal fields. Knights
            // 0x046 with 6 moving to 21 become PairOf(21, 1) = 0x055.
            field = PairOf(low, high);
        } else {
            field = t;
        }
        Mark(MaskOfFeature(feature));
    };
    switch (type) {
        case 1:
            PawnMoved(from, to, offset, side);
            break;
        case 2:
            movePair(D::kKnights + side, MinorCount(side, 2, 2));
            break;
        case 3: {
            std::uint32_t& b = Feature(D::kBishops + side);
            // Halving the index fits a bishop into five bits, as its colour tells the two squares
            // of a pair apart. With both bishops the light one is in the low five bits and the
            // dark one above; a lone bishop of either colour uses the low bits.
            if (!IsLight(static_cast<int>(t)) && (MinorCount(side, 0, 2) & 1))
                b = (b & 31) | (t >> 1) << 5;
            else
                b = (b & ~31u) | (t >> 1);
            Mark(MaskOfFeature(D::kBishops + side));
            break;
        }
        case 4: {
            // Only after this call is it known whether the field holds two squares to search or a
            // single one to replace.
            const bool two = RookLeaves(from, side);
            std::uint32_t& rooks = Feature(D::kRooks + side);
            if (two) {
                std::uint32_t low = Low(rooks), high = High(rooks);
                if (low == f)
                    low = t;
                else if (high == f)
                    high = t;
                rooks = PairOf(low, high);
            } else {
                rooks = t;
            }
            Mark(MaskOfFeature(D::kRooks + side));
            break;
        }
        case 5:
            movePair(D::kQueens + side, static_cast<int>((d_.features[D::kMajor] >> MajorShift(side)) & 3));
            break;
        case 6: {
            Feature(D::kKing + side) = t;
            Mark(MaskOfFeature(D::kKing + side));
            std::uint32_t& rooks = Feature(D::kRooks + side);
            const std::uint32_t h = HCorner(side), a = ACorner(side);
            // A king move ends the castling rights, so corner rooks that were implied must now be
            // written out. States 0, 1 and 4 have no rights and need no change. A castling rook
            // can then be moved like any other.
            switch (RookState(side)) {
                case 2:
                    rooks = h;
                    SetRookState(side, 1);
                    break;
                case 3:
                    rooks = a;
                    SetRookState(side, 1);
                    break;
                case 5:
                    rooks = PairOf(h, Low(rooks));
                    SetRookState(side, 4);
                    break;
                case 6:
                    rooks = PairOf(a, Low(rooks));
                    SetRookState(side, 4);
                    break;
                case 7:
                    rooks = PairOf(h, a);
                    SetRookState(side, 4);
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
}

void TPackedBoardKey::PieceRemoved(int type, int square, int side) {
    d_.currentSide = static_cast<std::uint8_t>(side);
    if (d_.overflow) return;
    const int sq = square & 0x77;
    const auto index = static_cast<std::uint32_t>(SquareIndex(sq));
    std::uint32_t& minor = d_.features[D::kMinor];
    std::uint32_t& major = d_.features[D::kMajor];
    switch (type) {
        case 1:
            PawnRemoved(side, sq & 7, (sq >> 4) - 1);
            break;
        case 2: {
            const int n = MinorCount(side, 2, 2);
            if (n == 0) break;
            minor -= 1u << (MinorShift(side) + 2);
            std::uint32_t& k = Feature(D::kKnights + side);
            // The remaining knight goes to the low half, where a single piece is expected.
            if (n == 2) k = Low(k) == index ? High(k) : Low(k);
            Mark(MaskOfFeature(D::kMinor) | MaskOfFeature(D::kKnights + side));
            break;
        }
        case 3: {
            std::uint32_t& b = Feature(D::kBishops + side);
            const int flags = MinorCount(side, 0, 2);
            if (IsLight(static_cast<int>(index))) {
                minor &= ~(1u << MinorShift(side));
                // The dark bishop moves down to the low bits, where a lone bishop is kept.
                if (flags & 2) b >>= 5;
            } else {
                minor &= ~(2u << MinorShift(side));
                b &= 31;
            }
            Mark(MaskOfFeature(D::kMinor) | MaskOfFeature(D::kBishops + side));
            break;
        }
        case 4: {
            // Turns a captured corner rook into an explicit one first, so the state below
            // describes what is left.
            RookLeaves(sq, side);
            const int state = RookState(side);
            std::uint32_t& rooks = Feature(D::kRooks + side);
            if (state == 4)
                rooks = Low(rooks) == index ? High(rooks) : Low(rooks);
            else
                rooks = 0;
            // Taking a rook off square 7 in state 7 passes through 6 and ends in 3: the a corner
            // rook with its right. A free rook lost in state 5 leaves 2, the h corner rook alone.
            SetRookState(side, state == 4 ? 1 : state == 5 ? 2 : state == 6 ? 3 : 0);
            break;
        }
        case 5: {
            const int n = static_cast<int>((major >> MajorShift(side)) & 3);
            if (n == 0) break;
            major -= 1u << MajorShift(side);
            std::uint32_t& q = Feature(D::kQueens + side);
            // With one queen the field becomes 0; with two the other one moves to the low half.
            q = n == 1 ? 0 : Low(q) == index ? High(q) : Low(q);
            Mark(MaskOfFeature(D::kMajor) | MaskOfFeature(D::kQueens + side));
            break;
        }
        default:
            break;
    }
}

// Serves promotions. The fields have room for two knights, two queens, two rooks and one bishop
// per square colour; a piece beyond that sets overflow and returns false. Pawns and kings also
// return false, but without setting overflow.
bool TPackedBoardKey::PiecePlaced(int type, int square, int side) {
    d_.currentSide = static_cast<std::uint8_t>(side);
    const auto index = static_cast<std::uint32_t>(SquareIndex(square & 0x77));
    std::uint32_t& minor = d_.features[D::kMinor];
    std::uint32_t& major = d_.features[D::kMajor];
    auto fail = [this] {
        d_.overflow = 1;
        return false;
    };
    auto addToPair = [&](int feature, int count) {
        std::uint32_t& field = Feature(feature);
        // Takes the count before this piece is added: 1 forms a pair, 0 stores the single square.
        field = count == 1 ? PairOf(Low(field), index) : index;
        Mark(MaskOfFeature(feature));
    };
    switch (type) {
        case 2: {
            const int n = MinorCount(side, 2, 2);
            if (n >= 2) return fail();
            addToPair(D::kKnights + side, n);
            minor += 1u << (MinorShift(side) + 2);
            Mark(MaskOfFeature(D::kMinor));
            return true;
        }
        case 5: {
            const int n = static_cast<int>((major >> MajorShift(side)) & 3);
            if (n >= 2) return fail();
            addToPair(D::kQueens + side, n);
            major += 1u << MajorShift(side);
            Mark(MaskOfFeature(D::kMajor));
            return true;
        }
        case 3: {
            const bool light = IsLight(static_cast<int>(index));
            const int flags = MinorCount(side, 0, 2);
            // Two bishops on squares of one colour cannot be told apart by the flags, so the
            // second does not fit.
            if (flags & (light ? 1 : 2)) return fail();
            std::uint32_t& b = Feature(D::kBishops + side);
            if (light)
                b = (flags & 2) ? ((b & 31) << 5 | index >> 1) : index >> 1;
            else
                b = (flags & 1) ? ((b & 31) | (index >> 1) << 5) : index >> 1;
            minor |= (light ? 1u : 2u) << MinorShift(side);
            Mark(MaskOfFeature(D::kMinor) | MaskOfFeature(D::kBishops + side));
            return true;
        }
        case 4: {
            const int state = RookState(side);
            // States 4 to 7 already mean two rooks.
            if (state > 3) return fail();
            std::uint32_t& rooks = Feature(D::kRooks + side);
            // In states 2 and 3 the corner rook stays implied by its castling right, so the field
            // takes the new rook alone.
            rooks = state == 1 ? PairOf(Low(rooks), index) : index;
            SetRookState(side, state == 0 ? 1 : state == 1 ? 4 : state == 2 ? 5 : 6);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace vqdb

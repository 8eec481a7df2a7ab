// The square codes of position matching: one bit per piece kind and colour
// (empty 32768, White 16384 >> type, Black 64 >> type, off the board 0), the
// tables built at start-up (piece index, pawn cones), the pawn-cone
// signature that tells whether a wanted pawn structure can still arise, and
// the material zones' counters.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace vqdb {

inline constexpr std::int32_t kCodeEmpty = 32768;
inline constexpr std::int32_t kCodeWhitePawn = 8192;
inline constexpr std::int32_t kCodeBlackPawn = 32;
inline constexpr std::int32_t kCodeWhiteKing = 256;
inline constexpr std::int32_t kCodeBlackKing = 1;
// Every content a square can have.
inline constexpr std::int32_t kCodeAny = 0xBF3F;

constexpr std::int32_t WhiteCode(int type) {
    return 16384 >> type;
}
constexpr std::int32_t BlackCode(int type) {
    return 64 >> type;
}
// +t White, -t Black, 0 empty.
constexpr std::int32_t PieceCode(int signedType) {
    return signedType > 0 ? WhiteCode(signedType) : signedType < 0 ? BlackCode(-signedType) : kCodeEmpty;
}
constexpr bool OnBoard(int square) {
    return (square & 0x88) == 0;
}

// 256 entries: entry (64 >> t) = t for t = 1..6.
void InitPieceIndexTable();
// 128 squares × 4 words of pawn cones.
void InitMaterialMaskTable();
const std::array<std::int32_t, 256>& PieceIndexTable();
const std::array<std::array<std::uint32_t, 4>, 128>& MaterialMaskTable();

// +t for a white piece, -t for a black one, 0 for empty and off-board codes.
inline std::int32_t SignedPieceType(std::int32_t code) {
    const std::int32_t low = code & 0xFF;
    if (low) return -PieceIndexTable()[static_cast<std::size_t>(low)];
    return PieceIndexTable()[static_cast<std::size_t>((code >> 8) & 0xFF)];
}

// The initial position's codes.
const std::array<std::int32_t, 128>& InitialPositionCodes();
// 128 codes of a board of signed piece types; off-board squares 0.
void BoardToCodes(const std::int8_t* board, std::int32_t* codes);

// Words 0-3 White's pawns, 4-7 Black's: nibble (7 - g) of word w counts the
// pawns that can still reach file g at advance w.
struct PawnConeSignature {
    std::array<std::uint32_t, 8> words{};
    bool operator==(const PawnConeSignature&) const = default;
};

void PawnSigSetStart(PawnConeSignature& sig);
void PawnSigClear(PawnConeSignature& sig);
// From the squares whose value is exactly a white or a black pawn.
void PawnSigFromMasks(PawnConeSignature& sig, const std::int32_t* values);
void PawnSigAddWhite(PawnConeSignature& sig, int square);
void PawnSigRemoveWhite(PawnConeSignature& sig, int square);
void PawnSigAddBlack(PawnConeSignature& sig, int square);
void PawnSigRemoveBlack(PawnConeSignature& sig, int square);
// Nonzero when some count of `current` is below that of `target`: the
// wanted structure can no longer arise. Counts are compared whole (a count
// of 8 is no borrow).
inline std::uint32_t PawnSigUnreachable(const PawnConeSignature& current, const PawnConeSignature& target) {
    // The even and the odd nibbles apart, each in a byte lane of its own with
    // a guard bit: a lane loses its guard exactly when current < target. No
    // lane borrows from the next, so two words go at a time.
    constexpr std::uint64_t kLow = 0x0F0F0F0F0F0F0F0F, kGuard = 0x8080808080808080;
    std::uint64_t lost = 0;
    for (std::size_t w = 0; w < 8; w += 2) {
        std::uint64_t c, t;
        std::memcpy(&c, current.words.data() + w, sizeof c);
        std::memcpy(&t, target.words.data() + w, sizeof t);
        const std::uint64_t even = ((c & kLow) | kGuard) - (t & kLow);
        const std::uint64_t odd = (((c >> 4) & kLow) | kGuard) - ((t >> 4) & kLow);
        lost |= ~(even & odd) & kGuard;
    }
    return static_cast<std::uint32_t>(lost | lost >> 32);
}

// Per square the four words a white (black) pawn standing there adds to
// the signature: PawnSigAddWhite (PawnSigAddBlack) as a table, zero where
// it adds nothing.
using TPawnCones = std::array<std::array<std::uint32_t, 4>, 128>;
const TPawnCones& WhitePawnCones();
const TPawnCones& BlackPawnCones();

// One material counter's accepted range.
struct TMaterialRange {
    std::int32_t max;
    std::int32_t min;
};
static_assert(sizeof(TMaterialRange) == 8);
inline constexpr int kZones = 4;
inline constexpr int kCounters = 14;  // white P N B R Q K total, black P N B R Q K total
using TZoneRanges = std::array<TMaterialRange, kCounters>;
using TZoneCounts = std::array<std::int32_t, kCounters>;

constexpr bool InRange(std::int32_t value, const TMaterialRange& range) {
    return range.min <= value && value <= range.max;
}
// Per zone the counters of the pieces on the squares whose zone bits hold
// the zone.
void ZoneCounts(const std::int32_t* codes, std::array<TZoneCounts, kZones>& counts,
                const std::uint32_t* zoneBits);

}  // namespace vqdb

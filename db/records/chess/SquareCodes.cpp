// Tables and pawn-cone signature of the square codes.
#include "db/records/chess/SquareCodes.h"

namespace vqdb {
namespace {

// Turns signed piece types into one-bit square codes and back, and derives the counters that
// position matching compares. Pawn structure is kept as packed nibbles: a constant cone is added
// when a pawn appears and subtracted when it goes, so a signature can follow a game without being
// rebuilt. The per-square pawn tables use the same cones and square mappings as the add and remove
// functions, so both give equal sums.
constexpr std::array<std::int32_t, 256> MakePieceIndex() {
    std::array<std::int32_t, 256> t{};
    for (int type = 1; type <= 6; ++type) t[static_cast<std::size_t>(64 >> type)] = type;
    return t;
}

// Word w of the square of file f and rank r < 4: a 1 in nibble (7 - g) for
// every file g within w - r of f.
constexpr std::array<std::array<std::uint32_t, 4>, 128> MakeCones() {
    std::array<std::array<std::uint32_t, 4>, 128> t{};
    for (int r = 0; r < 4; ++r)
        for (int f = 0; f < 8; ++f)
            for (int w = r; w < 4; ++w) {
                std::uint32_t word = 0;
                for (int g = 0; g < 8; ++g) {
                    const int d = g > f ? g - f : f - g;
                    // For f = 4, r = 1, w = 2 the files 3 to 5 are in reach, which gives
                    // 0x00011100. Words below r stay zero, so a pawn no longer counts at an
                    // advance it has passed.
                    if (d <= w - r) word |= 1u << (4 * (7 - g));
                }
                t[static_cast<std::size_t>(16 * r + f)][static_cast<std::size_t>(w)] = word;
            }
    return t;
}

// Built at compile time; the start-up calls only name them.
constexpr std::array<std::int32_t, 256> kPieceIndex = MakePieceIndex();
constexpr std::array<std::array<std::uint32_t, 4>, 128> kCones = MakeCones();

// base is 0 for White's four words and 4 for Black's. Plain word addition sums all nibbles at once
// and is exact while no file's count exceeds 15; eight pawns a side reach at most 8.
void Add(PawnConeSignature& sig, int base, int square) {
    const auto& cone = kCones[static_cast<std::size_t>(square & 0x7F)];
    for (int w = 0; w < 4; ++w)
        sig.words[static_cast<std::size_t>(base + w)] += cone[static_cast<std::size_t>(w)];
}

// Take away only a cone added before with the same base, or the subtraction borrows from
// neighbouring nibbles.
void Remove(PawnConeSignature& sig, int base, int square) {
    const auto& cone = kCones[static_cast<std::size_t>(square & 0x7F)];
    for (int w = 0; w < 4; ++w)
        sig.words[static_cast<std::size_t>(base + w)] -= cone[static_cast<std::size_t>(w)];
}

// White pawns on ranks 2-5 count from the square below; Black pawns on
// ranks 4-7 from the square turned half around. -1: no contribution.
constexpr int WhiteConeSquare(int square) {
    const int rank = (square >> 4) & 7;
    return rank >= 1 && rank <= 4 ? square - 16 : -1;
}

// 103 is 0x67, so the file is mirrored along with the rank: a7 (0x60) maps to 0x07, and its count
// lands in the lowest nibble, where White's h-file is.
constexpr int BlackConeSquare(int square) {
    const int rank = (square >> 4) & 7;
    return rank >= 3 && rank <= 6 ? 103 - square : -1;
}

constexpr TPawnCones MakePawnCones(bool white) {
    TPawnCones t{};
    // Off-board squares that pass the rank test still get zeros, because they map to a row
    // MakeCones left empty, as 0x18 does to 0x08.
    for (int square = 0; square < 128; ++square)
        if (const int s = white ? WhiteConeSquare(square) : BlackConeSquare(square); s >= 0)
            t[static_cast<std::size_t>(square)] = kCones[static_cast<std::size_t>(s & 0x7F)];
    return t;
}

constexpr TPawnCones kWhitePawnCones = MakePawnCones(true);
constexpr TPawnCones kBlackPawnCones = MakePawnCones(false);

}  // namespace

void InitPieceIndexTable() {}
void InitMaterialMaskTable() {}

const std::array<std::int32_t, 256>& PieceIndexTable() {
    return kPieceIndex;
}

const std::array<std::array<std::uint32_t, 4>, 128>& MaterialMaskTable() {
    return kCones;
}

const TPawnCones& WhitePawnCones() {
    return kWhitePawnCones;
}

const TPawnCones& BlackPawnCones() {
    return kBlackPawnCones;
}

const std::array<std::int32_t, 128>& InitialPositionCodes() {
    // Built on the first call and shared from then on; C++ makes this initialization thread-safe.
    static const std::array<std::int32_t, 128> codes = [] {
        static constexpr std::int8_t kBack[8] = {4, 2, 3, 5, 6, 3, 2, 4};
        std::array<std::int8_t, 128> board{};
        for (int f = 0; f < 8; ++f) {
            board[static_cast<std::size_t>(f)] = kBack[f];
            board[static_cast<std::size_t>(0x10 + f)] = 1;
            board[static_cast<std::size_t>(0x60 + f)] = -1;
            board[static_cast<std::size_t>(0x70 + f)] = static_cast<std::int8_t>(-kBack[f]);
        }
        std::array<std::int32_t, 128> c{};
        BoardToCodes(board.data(), c.data());
        return c;
    }();
    return codes;
}

void BoardToCodes(const std::int8_t* board, std::int32_t* codes) {
    for (int square = 0; square < 128; ++square)
        codes[square] = OnBoard(square) ? PieceCode(board[square]) : 0;
}

void PawnSigSetStart(PawnConeSignature& sig) {
    // The sum of eight home-rank cones: in the second word an edge file is reached by 2 pawns, an
    // inner one by 3. The words read the same in both directions, so Black's mirrored files need
    // no values of their own.
    static constexpr std::array<std::uint32_t, 4> kStart = {0x11111111, 0x23333332, 0x34555543, 0x45677654};
    for (int w = 0; w < 4; ++w)
        sig.words[static_cast<std::size_t>(w)] = sig.words[static_cast<std::size_t>(w + 4)] =
            kStart[static_cast<std::size_t>(w)];
}

void PawnSigClear(PawnConeSignature& sig) {
    sig.words.fill(0);
}

void PawnSigFromMasks(PawnConeSignature& sig, const std::int32_t* values) {
    PawnSigClear(sig);
    for (int square = 0; square < 128; ++square) {
        if (!OnBoard(square)) continue;
        // Equality, not a bit test: a value that allows several contents, such as kCodeAny, adds
        // nothing.
        if (values[square] == kCodeWhitePawn)
            PawnSigAddWhite(sig, square);
        else if (values[square] == kCodeBlackPawn)
            PawnSigAddBlack(sig, square);
    }
}

void PawnSigAddWhite(PawnConeSignature& sig, int square) {
    const int s = WhiteConeSquare(square);
    if (s >= 0) Add(sig, 0, s);
}

void PawnSigRemoveWhite(PawnConeSignature& sig, int square) {
    const int s = WhiteConeSquare(square);
    if (s >= 0) Remove(sig, 0, s);
}

void PawnSigAddBlack(PawnConeSignature& sig, int square) {
    const int s = BlackConeSquare(square);
    if (s >= 0) Add(sig, 4, s);
}

void PawnSigRemoveBlack(PawnConeSignature& sig, int square) {
    const int s = BlackConeSquare(square);
    if (s >= 0) Remove(sig, 4, s);
}

void ZoneCounts(const std::int32_t* codes, std::array<TZoneCounts, kZones>& counts,
                const std::uint32_t* zoneBits) {
    for (int z = 0; z < kZones; ++z) {
        TZoneCounts& c = counts[static_cast<std::size_t>(z)];
        c.fill(0);
        for (int square = 0; square < 128; ++square) {
            if (!(zoneBits[square] & (1u << z))) continue;
            const std::int32_t t = SignedPieceType(codes[square]);
            // Black's types -1 to -6 land in counters 7 to 12, so a black knight, -2, goes to 8.
            // Empty squares give 0 and are not counted.
            if (t > 0)
                ++c[static_cast<std::size_t>(t - 1)];
            else if (t < 0)
                ++c[static_cast<std::size_t>(6 - t)];
        }
        c[6] = c[0] + c[1] + c[2] + c[3] + c[4] + c[5];
        c[13] = c[7] + c[8] + c[9] + c[10] + c[11] + c[12];
    }
}

}  // namespace vqdb

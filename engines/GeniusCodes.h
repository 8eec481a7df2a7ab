// The Genius library's shared records and codes: the parameter block and the
// records it points to (byte-exact little-endian layouts; address fields are
// pointer-width in memory), square and piece codes, 80-byte position blocks,
// 3-byte move codes, the game record and the legal-move list, with their
// conversions to and from the chess model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"

namespace vqengines {

// Message codes of eng_ProcessMessage.
enum : int {
    gmStop = 0,
    gmThink = 1,
    gmPonder = 2,
    gmAnalyse = 3,
    gmQuit = 4,
    gmClock = 5,
};

// Library states (block offset 4).
enum : int { gsIdle = 0, gsThinking = 1, gsPondering = 2 };

// Position states of the legal-move list.
enum : int { psUnknown = 0, psMoves = 1, psMate = 2, psStalemate = 3 };

extern "C" {
using TGeniusCallback = void (*)();
using TGeniusReport = void (*)(void* block);
}

// The parameter block. On a 32-bit build its offsets are 0, 4, 8, ... 48;
// on a 64-bit build every address field is 8 bytes wide in the same order.
struct TGeniusBlock {
    std::int32_t StartCode;     // 4 before eng_StartThread
    std::int32_t State;         // written by the library: gsIdle, ...
    TGeniusCallback Debug;      // no arguments
    void* Reserved;             // 0
    std::uint8_t* Info;         // the info record, set by the library
    void* Game;                 // TGeniusGameRecord
    std::uint8_t* InitData;     // the initial data
    std::uint8_t* TimeControl;  // kGeniusTimeControlSize bytes
    std::uint8_t* Clock;        // kGeniusClockSize bytes
    std::uint8_t* LegalMoves;   // 3-byte codes ended by three zero bytes, or 0
    TGeniusReport Report;       // called with the block
    std::int32_t HashKilobytes;
    void* Engine;  // read only by the report callback
};
constexpr std::size_t kGeniusAddress = sizeof(void*);
static_assert(offsetof(TGeniusBlock, State) == 4 && offsetof(TGeniusBlock, Debug) == 8);
static_assert(offsetof(TGeniusBlock, Reserved) == 8 + kGeniusAddress);
static_assert(offsetof(TGeniusBlock, Info) == 8 + 2 * kGeniusAddress);
static_assert(offsetof(TGeniusBlock, Game) == 8 + 3 * kGeniusAddress);
static_assert(offsetof(TGeniusBlock, InitData) == 8 + 4 * kGeniusAddress);
static_assert(offsetof(TGeniusBlock, TimeControl) == 8 + 5 * kGeniusAddress);
static_assert(offsetof(TGeniusBlock, Clock) == 8 + 6 * kGeniusAddress);
static_assert(offsetof(TGeniusBlock, LegalMoves) == 8 + 7 * kGeniusAddress);
static_assert(offsetof(TGeniusBlock, Report) == 8 + 8 * kGeniusAddress);
static_assert(offsetof(TGeniusBlock, HashKilobytes) == 8 + 9 * kGeniusAddress);
static_assert(offsetof(TGeniusBlock, Engine) == 8 + 10 * kGeniusAddress);
static_assert(kGeniusAddress != 4 || sizeof(TGeniusBlock) == 52);

// The game record: start kind 0 initial position, 1 set-up position.
struct TGeniusGameRecord {
    std::int32_t StartKind;
    std::uint8_t* StartBlock;    // kGeniusPositionSize bytes
    std::uint8_t* CurrentBlock;  // kGeniusPositionSize bytes
    std::uint8_t* PlyOffsets;    // 32 bits per ply: (ply - 1) * 3
    std::uint8_t* Moves;         // 3 bytes per ply
};
static_assert(offsetof(TGeniusGameRecord, StartBlock) == kGeniusAddress);
static_assert(offsetof(TGeniusGameRecord, CurrentBlock) == 2 * kGeniusAddress);
static_assert(offsetof(TGeniusGameRecord, PlyOffsets) == 3 * kGeniusAddress);
static_assert(offsetof(TGeniusGameRecord, Moves) == 4 * kGeniusAddress);
static_assert(kGeniusAddress != 4 || sizeof(TGeniusGameRecord) == 20);

// Position block: 64 piece codes by square index, then these bytes.
constexpr std::size_t kGeniusPositionSize = 80;
enum : std::size_t {
    kGeniusPlyNumber = 68,  // 16 bits: start ply + current ply, even = White
    kGeniusCastling = 72,   // White's (2 queen side + 1 king side) * 4 + Black's * 16
    kGeniusEnPassant = 73,  // file + 1 of the passed square, 0 none; again at 74
    kGeniusEnPassant2 = 74,
};
using TGeniusPosition = std::array<std::uint8_t, kGeniusPositionSize>;

// Time-control record: two equal 28-byte halves, White's first.
constexpr std::size_t kGeniusTimeControlSize = 56;
constexpr std::size_t kGeniusTimeControlHalf = 28;
enum : std::size_t {
    kTcMode = 0,       // 16 bits: 1, 2, 3, 6 or 7
    kTcMoves1 = 4,     // 16 bits
    kTcSeconds1 = 8,   // 32 bits
    kTcMoves2 = 12,    // 16 bits
    kTcSeconds2 = 16,  // 32 bits
    kTcDepth = 20,     // 16 bits, -1 none
    kTcZero = 22,      // 16 bits
    kTcIncrement = 24  // 16 bits, seconds
};
enum : int { tmPerSixty = 1, tmMovesInTime = 2, tmWholeGame = 3, tmNoLimit = 6, tmDepth = 7 };

// Clock record: two 16-byte halves, White's first.
constexpr std::size_t kGeniusClockSize = 32;
constexpr std::size_t kGeniusClockHalf = 16;
enum : std::size_t {
    kClkUsed = 0,       // 32 bits, seconds
    kClkCurrent = 4,    // 32 bits, seconds on the current move
    kClkBudget = 8,     // 32 bits, seconds
    kClkMovesToGo = 12  // 16 bits
};

using TGeniusTimeControl = std::array<std::uint8_t, kGeniusTimeControlSize>;
using TGeniusClock = std::array<std::uint8_t, kGeniusClockSize>;

// The time-control record's writers; both halves always get the same values.
// Initial values: mode 1, both periods 60 moves in 10 seconds, depth -1.
void GeniusInitialTimeControl(TGeniusTimeControl& tc);
// Mode 1, depth 0, both periods 60 moves in minutes * 60 seconds; the clock's
// budget minutes * 60 and 60 moves to the control.
void GeniusSetTime(TGeniusTimeControl& tc, TGeniusClock& clock, std::int32_t minutes);
// Mode 7 with the depth; 0: mode 6, no limit.
void GeniusSetDepth(TGeniusTimeControl& tc, std::int32_t depth);
// Mode 2 with moves, else mode 3 with period 2 := 0 moves in the seconds;
// depth 0, the increment, period 1; the clock's budget and moves to go.
void GeniusSetControl1(TGeniusTimeControl& tc, TGeniusClock& clock, std::int32_t seconds, std::int32_t moves,
                       std::int32_t increment);
void GeniusSetControl2(TGeniusTimeControl& tc, std::int32_t seconds, std::int32_t moves);
// One side's clock half (side 0 White).
void GeniusSetClockHalf(TGeniusClock& clock, int side, std::int32_t used, std::int32_t current,
                        std::int32_t budget, std::int32_t movesToGo);

// Info record, written by the library.
constexpr std::size_t kGeniusInfoSize = 128;
enum : std::size_t {
    kInfoFlags = 0,   // 32 bits
    kInfoPonder = 4,  // 2: the variation follows the expected reply
    kInfoScorePawns = 5,
    kInfoScoreHundredths = 6,
    kInfoRootValue = 7,
    kInfoRootOrdinal = 8,
    kInfoDepth = 9,
    kInfoExpected = 14,   // move code
    kInfoRootMove = 17,   // move code
    kInfoVariation = 20,  // up to 32 move codes, ended by one with from = to
    kInfoTime = 116,      // 32 bits
    kInfoNodes = 124,     // 32 bits
};
constexpr int kGeniusVariationMoves = 32;
enum : std::uint32_t { ifRootMove = 1, ifVariation = 2, ifStateChange = 4, ifVariation2 = 8, ifMove = 16 };

// Score of the info record: (byte 5 & 0x7F) * 100 + byte 6, negative when
// bit 7 of byte 5 is set.
int GeniusScore(const std::uint8_t* info);

// The plies the game record's lists hold at least.
constexpr int kGeniusMinPlies = 1000;

// (7 - rank) * 8 + file: a8 0, h8 7, a1 56, h1 63.
constexpr int GeniusSquare(int sq) {
    return (7 - vqchess::SquareRank(sq)) * 8 + vqchess::SquareFile(sq);
}
// The 0x88 square of an index; NoSquare beyond 63.
constexpr int SquareFromGenius(int index) {
    return index >= 0 && index < 64 ? vqchess::MakeSquare(index & 7, 7 - (index >> 3)) : vqchess::NoSquare;
}

// White pawn 1, king 2, knight 3, bishop 5, rook 6, queen 7 (the castling
// rook is a rook); Black's are those - 8 as a byte. 0 for empty.
std::uint8_t GeniusPiece(int kind);
// The board value of a code read by its low four bits; 0 for 0, 4, 8, 12.
int PieceFromGenius(int code);

// The position block of the game's current position.
TGeniusPosition PositionToGeniusBlock(const vqchess::TLine& game);
// The line set up from a block (cleared first). False, the line cleared,
// when the block holds no position the model accepts.
bool GeniusBlockToLine(const std::uint8_t* block, vqchess::TLine& line);

using TGeniusMove = std::array<std::uint8_t, 3>;
// The move's code; enPassant marks a pawn capture onto the passed square.
// The null move gives 0, 0, 12.
TGeniusMove MoveToGenius(vqchess::TMoveCode move, bool enPassant);
// The move record a code names in the position; NullMove for no move.
vqchess::TMoveCode MoveFromGenius(const vqchess::TGenerator& position, const std::uint8_t* code);
// The code of a move of the position with its check, capture and notation
// bits computed there.
TGeniusMove GeniusMoveIn(const vqchess::TGenerator& position, vqchess::TMoveCode move);
// No move: from and to index equal.
inline bool GeniusIsNoMove(const std::uint8_t* code) {
    return code[0] == code[1];
}

// The game record with the blocks and lists it points to.
class TGeniusGame {
public:
    TGeniusGame();
    TGeniusGame(const TGeniusGame&) = delete;
    TGeniusGame& operator=(const TGeniusGame&) = delete;

    TGeniusGameRecord& Record() { return record_; }
    // Plies the lists hold (never below kGeniusMinPlies).
    int Capacity() const { return static_cast<int>(moves_.size() / 3); }

    // Rewritten from the game: start kind and block, every ply up to the
    // current one, the current block. The game's cursor ends where it was.
    void Assign(vqchess::TLine& game);

private:
    TGeniusGameRecord record_{};
    TGeniusPosition start_{};
    TGeniusPosition current_{};
    std::vector<std::uint8_t> offsets_;
    std::vector<std::uint8_t> moves_;
};
inline void GameToGeniusRecord(vqchess::TLine& game, TGeniusGame& record) {
    record.Assign(game);
}

// The legal moves of the position into list (3 bytes each, then three zero
// bytes): psMoves, or psMate / psStalemate with the list holding only the
// terminator.
int GeniusLegalMoves(const vqchess::TLine& position, std::vector<std::uint8_t>& list);
// The same, bit 7 of byte 0 set on each move equal to one of marked.
void GeniusLegalMovesMarked(const vqchess::TLine& line, std::span<const vqchess::TMoveCode> marked,
                            std::vector<std::uint8_t>& list);

}  // namespace vqengines

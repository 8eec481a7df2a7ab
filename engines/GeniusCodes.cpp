// The Genius library's codes and their conversions.
#include "engines/GeniusCodes.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "base/ByteOrder.h"
#include "chess/TRules.h"

namespace vqengines {

using namespace vqchess;

namespace {

// Code by piece type 0..7 (7: the castling rook, a rook).
constexpr std::uint8_t kCodes[8] = {0, 1, 3, 5, 6, 7, 2, 6};
// Piece type by the low three bits of a code; 0 and 4 name none.
constexpr int kTypes[8] = {ptNone, ptPawn, ptKing, ptKnight, ptNone, ptBishop, ptRook, ptQueen};
// Indexed by piece type - 1, pawn first and king last. PieceFromGenius never returns the castling
// rook's type 7, so six letters are enough.
constexpr char kFenLetters[] = "PNBRQK";

// Counts from the set-up position's own start ply, so that an even result means White to move even
// when the game began with Black.
int Ply(const TLine& game) {
    return game.StartPly() + game.BoardPly();
}

}  // namespace

int GeniusScore(const std::uint8_t* info) {
    // The sign bit applies to the whole sum: bytes 0x82 and 50 give -(2 * 100 + 50) = -250.
    const int value = (info[kInfoScorePawns] & 0x7F) * 100 + info[kInfoScoreHundredths];
    return (info[kInfoScorePawns] & 0x80) ? -value : value;
}

std::uint8_t GeniusPiece(int kind) {
    const int type = KindType(kind);
    if (type == ptNone || kind < 0 || kind > 0x17) return 0;
    const int code = kCodes[type];
    // A black pawn is 1 - 8 = -7, stored as 0xF9. Its low three bits are still 1 and bit 3 is set,
    // which is how PieceFromGenius reads it back.
    return static_cast<std::uint8_t>(KindColour(kind) ? code - 8 : code);
}

int PieceFromGenius(int code) {
    const int type = kTypes[code & 7];
    if (type == ptNone) return 0;
    return type | ((code & 8) ? BlackBit : 0);
}

namespace {

// The clock and time-control records are refreshed while the library's
// thread reads them: each byte is stored atomically (little-endian).
void StoreBytes(std::uint8_t* at, std::uint32_t value, int count) {
    // Shifting puts the low byte first on any host: 600 is stored as 0x58, 0x02. With a count of 2
    // only the low 16 bits are kept, so -1 becomes 0xFF, 0xFF.
    for (int i = 0; i < count; ++i)
        std::atomic_ref<std::uint8_t>(at[i]).store(static_cast<std::uint8_t>(value >> (8 * i)),
                                                   std::memory_order_relaxed);
}
void Store16(std::uint8_t* half, std::size_t at, std::int32_t value) {
    StoreBytes(half + at, static_cast<std::uint32_t>(value), 2);
}
void Store32(std::uint8_t* half, std::size_t at, std::int32_t value) {
    StoreBytes(half + at, static_cast<std::uint32_t>(value), 4);
}
// Calls set on both halves.
template <class F>
void BothHalves(TGeniusTimeControl& tc, F set) {
    set(tc.data());
    set(tc.data() + kGeniusTimeControlHalf);
}
// Any period other than 1 means the second. The moves take 16 bits, the seconds 32.
void SetPeriod(std::uint8_t* half, int period, std::int32_t moves, std::int32_t seconds) {
    Store16(half, period == 1 ? kTcMoves1 : kTcMoves2, moves);
    Store32(half, period == 1 ? kTcSeconds1 : kTcSeconds2, seconds);
}
// Writes both sides' halves but leaves the used and current seconds as they are; those change only
// through GeniusSetClockHalf.
void SetBudget(TGeniusClock& clock, std::int32_t seconds, std::int32_t moves) {
    for (std::size_t half : {std::size_t{0}, kGeniusClockHalf}) {
        Store32(clock.data() + half, kClkBudget, seconds);
        Store16(clock.data() + half, kClkMovesToGo, moves);
    }
}

}  // namespace

void GeniusInitialTimeControl(TGeniusTimeControl& tc) {
    // A plain fill, unlike the atomic byte stores, so this belongs before the library's thread
    // starts reading the record. It also zeroes the increment and the bytes no field covers.
    tc.fill(0);
    BothHalves(tc, [](std::uint8_t* h) {
        Store16(h, kTcMode, tmPerSixty);
        SetPeriod(h, 1, 60, 10);
        SetPeriod(h, 2, 60, 10);
        Store16(h, kTcDepth, -1);
    });
}

void GeniusSetTime(TGeniusTimeControl& tc, TGeniusClock& clock, std::int32_t minutes) {
    BothHalves(tc, [&](std::uint8_t* h) {
        // Depth and increment are written as well, so nothing from an earlier depth or increment
        // setting stays behind. For 5 minutes both periods and the clock's budget get 300 seconds.
        Store16(h, kTcMode, tmPerSixty);
        Store16(h, kTcDepth, 0);
        Store16(h, kTcZero, 0);
        Store16(h, kTcIncrement, 0);
        SetPeriod(h, 1, 60, minutes * 60);
        SetPeriod(h, 2, 60, minutes * 60);
    });
    SetBudget(clock, minutes * 60, 60);
}

void GeniusSetDepth(TGeniusTimeControl& tc, std::int32_t depth) {
    BothHalves(tc, [&](std::uint8_t* h) {
        Store16(h, kTcMode, depth != 0 ? tmDepth : tmNoLimit);
        // With depth 0 only the mode changes; the depth field keeps its old value.
        if (depth != 0) Store16(h, kTcDepth, depth);
    });
}

void GeniusSetControl1(TGeniusTimeControl& tc, TGeniusClock& clock, std::int32_t seconds, std::int32_t moves,
                       std::int32_t increment) {
    BothHalves(tc, [&](std::uint8_t* h) {
        Store16(h, kTcMode, moves != 0 ? tmMovesInTime : tmWholeGame);
        // With moves given, period 2 keeps its earlier values and GeniusSetControl2 can fill it.
        // With moves 0 both periods become 0 moves in the same seconds, so a GeniusSetControl2
        // call has to come after this one to last.
        if (moves == 0) SetPeriod(h, 2, 0, seconds);
        Store16(h, kTcDepth, 0);
        Store16(h, kTcZero, 0);
        Store16(h, kTcIncrement, increment);
        SetPeriod(h, 1, moves, seconds);
    });
    SetBudget(clock, seconds, moves);
}

void GeniusSetControl2(TGeniusTimeControl& tc, std::int32_t seconds, std::int32_t moves) {
    BothHalves(tc, [&](std::uint8_t* h) { SetPeriod(h, 2, moves, seconds); });
}

void GeniusSetClockHalf(TGeniusClock& clock, int side, std::int32_t used, std::int32_t current,
                        std::int32_t budget, std::int32_t movesToGo) {
    // Any non-zero side selects the second half, Black's.
    std::uint8_t* h = clock.data() + (side ? kGeniusClockHalf : 0);
    Store32(h, kClkUsed, used);
    Store32(h, kClkCurrent, current);
    Store32(h, kClkBudget, budget);
    Store16(h, kClkMovesToGo, movesToGo);
}

TGeniusPosition PositionToGeniusBlock(const TLine& game) {
    TGeniusPosition block{};
    for (int index = 0; index < 64; ++index)
        block[static_cast<std::size_t>(index)] = GeniusPiece(game.PieceAt(SquareFromGenius(index)));
    vqbytes::StoreLE16(&block[kGeniusPlyNumber], static_cast<std::uint16_t>(Ply(game)));
    // Each side's rights are two bits, 1 king side and 2 queen side. With all of them the byte is
    // 3 * 4 + 3 * 16 = 60.
    block[kGeniusCastling] = static_cast<std::uint8_t>((game.WhiteCastlingRights() & 3) * 4 +
                                                       (game.BlackCastlingRights() & 3) * 16);
    // Square 0 is a1, which no pawn can pass over, so 0 is free to mean none. A passed square on
    // the e-file is stored as 5.
    const int ep = game.GetEnPassantSquare();
    if (ep)
        block[kGeniusEnPassant] = block[kGeniusEnPassant2] = static_cast<std::uint8_t>(SquareFile(ep) + 1);
    return block;
}

// The block is rewritten as a FEN string, so SetFEN decides whether the position is acceptable.
bool GeniusBlockToLine(const std::uint8_t* block, TLine& line) {
    std::string fen;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int value = PieceFromGenius(block[row * 8 + file]);
            if (value == 0) {
                ++empty;
                continue;
            }
            // The run of empty squares must be written before the piece that ends it: a lone black
            // king on e8 gives "4k3".
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            const char letter = kFenLetters[KindType(value) - 1];
            fen += KindColour(value) ? static_cast<char>(letter + 32) : letter;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (row < 7) fen += '/';
    }
    const int ply = vqbytes::LoadLE16(block + kGeniusPlyNumber);
    const bool black = (ply & 1) != 0;
    fen += black ? " b " : " w ";
    // After the shift bits 0 and 1 are White's and bits 2 and 3 Black's, so 60 becomes 15 and
    // gives "KQkq".
    const int rights = block[kGeniusCastling] >> 2;
    std::string castling;
    if (rights & 1) castling += 'K';
    if (rights & 2) castling += 'Q';
    if (rights & 4) castling += 'k';
    if (rights & 8) castling += 'q';
    fen += castling.empty() ? "-" : castling;
    const int file = block[kGeniusEnPassant];
    if (file >= 1 && file <= 8) {
        fen += ' ';
        fen += static_cast<char>('a' + file - 1);
        // With Black to move the double step was White's, so the passed square lies on rank 3;
        // otherwise it lies on rank 6.
        fen += black ? '3' : '6';
    } else {
        fen += " -";
    }
    // Ply 5 is Black's third move: 5 / 2 + 1 = 3. PositionToGeniusBlock stores no half-move clock,
    // so that field is 0.
    fen += " 0 " + std::to_string(ply / 2 + 1);
    if (line.SetFEN(fen) == 1) return true;
    // An empty board replaces whatever the refused text may have left in the line.
    line.SetFEN("8/8/8/8/8/8/8/8 w - - 0 1");
    return false;
}

TGeniusMove MoveToGenius(TMoveCode move, bool enPassant) {
    // From equal to to satisfies GeniusIsNoMove, and 12 is 8 + 4, which MoveFromGenius also reads
    // as no move.
    if (MoveIsNull(move)) return {0, 0, 12};
    const int from = MoveFromSquare(move), to = MoveToSquare(move);
    int flags = 0;
    if (MoveIsCheck(move)) flags |= 0x80;
    if (MoveIsCapture(move)) flags |= 0x40;
    if (MoveNeedsFromFile(move)) flags |= 0x20;
    if (MoveNeedsFromRank(move)) flags |= 0x10;
    // The high four bits are marks, the low four the kind of move. Bit 3 marks the special kinds:
    // 8 and 10 castling to the queen and king side, 9 en passant, and 11, 13, 14, 15 promotion to
    // knight, bishop, rook and queen. No piece promotes to pawn or king, so these values never
    // clash.
    if (const int side = MoveCastlingSide(move)) {
        flags |= side > 0 ? 10 : 8;
    } else if (MoveIsPromotion(move)) {
        flags |= 8 + kCodes[MovePieceType(move)];
    } else if (enPassant) {
        flags |= 9;
    } else {
        flags |= kCodes[MovePieceType(move)];
    }
    return {static_cast<std::uint8_t>(GeniusSquare(from)), static_cast<std::uint8_t>(GeniusSquare(to)),
            static_cast<std::uint8_t>(flags)};
}

TMoveCode MoveFromGenius(const TGenerator& position, const std::uint8_t* code) {
    int from = SquareFromGenius(code[0]), to = SquareFromGenius(code[1]);
    const int low = code[2] & 7;
    int type = ptNone;
    if (code[2] & 8) {
        // Castling squares come from the side to move, not from the code's own squares: for Black,
        // low bits 2 give e8 (0x74) to g8 (0x76).
        const int row = position.SideToMove() == Black ? 0x70 : 0x00;
        switch (low) {
            case 0:
            case 2:
                from = row + 4;
                to = row + (low == 0 ? 2 : 6);
                type = ptKing;
                break;
            case 1:
                type = ptPawn;
                break;
            case 4:
                return NullMove;
            default:
                type = kTypes[low];
                break;
        }
    } else {
        type = kTypes[low];
    }
    // Tested after the switch because castling has replaced both squares by then. An index above
    // 63 has become NoSquare and ends here.
    if (type == ptNone || from == NoSquare || to == NoSquare || from == to) return NullMove;
    return position.BuildMove(type, from, to);
}

namespace {

// GeniusMoveIn over a position that is changed and restored.
TGeniusMove MoveInScratch(TGenerator& position, TMoveCode move) {
    if (MoveIsNull(move)) return MoveToGenius(move, false);
    TMoveCode m = move;
    // Has to run before the move is made, since it needs the other pieces that could reach the
    // square. The en passant square is likewise read first, as it belongs to the position before
    // the move.
    position.SetDisambiguation(m);
    const int ep = position.GetEnPassantSquare();
    const bool enPassant =
        ep && MoveToSquare(m) == ep && KindType(position.PieceAt(MoveFromSquare(m))) == ptPawn;
    const TBoardBlock saved = position.BoardBlock();
    position.MakeMove(m);
    // Check is judged on the board after the move; the saved block is then put back so the caller
    // can go on with the next move.
    position.SetCheckState(m);
    position.BoardBlock() = saved;
    return MoveToGenius(m, enPassant);
}

}  // namespace

TGeniusMove GeniusMoveIn(const TGenerator& position, TMoveCode move) {
    // Works on a copy, so the caller's position is untouched. WriteLegalMoves avoids a copy per
    // move by using its own rules object as the scratch board.
    TGenerator scratch(position);
    return MoveInScratch(scratch, move);
}

TGeniusGame::TGeniusGame() {
    offsets_.assign(kGeniusMinPlies * 4, 0);
    moves_.assign(kGeniusMinPlies * 3, 0);
    // The record points into this object's own members, which is why copying is disabled. The two
    // block addresses stay fixed, while Assign replaces those of the lists.
    record_.StartBlock = start_.data();
    record_.CurrentBlock = current_.data();
    record_.PlyOffsets = offsets_.data();
    record_.Moves = moves_.data();
}

void TGeniusGame::Assign(TLine& game) {
    const int n = game.BoardPly();
    const int at = game.CurrentPly();
    const std::size_t plies = static_cast<std::size_t>(std::max(n, kGeniusMinPlies));
    // New lists: the library may hold the old addresses only until it reads
    // the record again.
    std::vector<std::uint8_t> offsets(plies * 4, 0), moves(plies * 3, 0);
    game.GoToPly(0, true);
    record_.StartKind = game.StartBlock().SetUp ? 1 : 0;
    start_ = PositionToGeniusBlock(game);
    for (int ply = 1; ply <= n; ++ply) {
        // The move is read at the ply it leads to, but its code needs the position before it,
        // hence the step back. The third ply gets offset 6.
        game.GoToPly(ply, true);
        const TMoveCode move = game.GetCurrentMove();
        game.GoToPly(ply - 1, true);
        const TGeniusMove code = GeniusMoveIn(game, move);
        const std::size_t i = static_cast<std::size_t>(ply - 1);
        std::copy(code.begin(), code.end(), moves.begin() + static_cast<std::ptrdiff_t>(i * 3));
        vqbytes::StoreLE32(&offsets[i * 4], static_cast<std::uint32_t>(i * 3));
    }
    // The cursor must be back in place before the current block is taken, or the block would show
    // the last ply visited by the loop.
    game.GoToPly(at, true);
    current_ = PositionToGeniusBlock(game);
    offsets_.swap(offsets);
    moves_.swap(moves);
    // The swap gave the vectors other storage, so the record's addresses have to be set again.
    record_.PlyOffsets = offsets_.data();
    record_.Moves = moves_.data();
}

namespace {

int WriteLegalMoves(const TLine& position, std::span<const TMoveCode> marked,
                    std::vector<std::uint8_t>& list) {
    TRules rules(position);
    rules.GenerateMoves();
    // MoveInScratch makes moves on the rules object itself, so the loop runs over a copy of its
    // list.
    const std::vector<TMoveCode> generated(rules.Moves().begin(), rules.Moves().end());
    list.clear();
    for (const TMoveCode move : generated) {
        TGeniusMove code = MoveInScratch(rules, move);
        // A square index needs only six bits, so bit 7 of the from byte is free for the mark: e2
        // is 52, marked 180.
        for (const TMoveCode m : marked)
            if (SameMove(m, move)) code[0] |= 0x80;
        list.insert(list.end(), code.begin(), code.end());
    }
    list.insert(list.end(), 3, 0);
    if (!generated.empty()) return psMoves;
    // Without a legal move, being in check separates mate from stalemate; the untouched position
    // is asked, not the scratch one.
    return position.IsInCheck(position.SideToMove()) ? psMate : psStalemate;
}

}  // namespace

int GeniusLegalMoves(const TLine& position, std::vector<std::uint8_t>& list) {
    return WriteLegalMoves(position, {}, list);
}

void GeniusLegalMovesMarked(const TLine& line, std::span<const TMoveCode> marked,
                            std::vector<std::uint8_t>& list) {
    // Only the moves before the first null move count, so a fixed-size array padded with null
    // moves can be passed whole.
    std::size_t n = 0;
    while (n < marked.size() && !MoveIsNull(marked[n])) ++n;
    WriteLegalMoves(line, marked.first(n), list);
}

}  // namespace vqengines

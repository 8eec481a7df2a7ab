// The engine library's codes and their conversions.
#include "engines/TigerCodes.h"

namespace vqengines {

using namespace vqchess;

namespace {

// Piece bits by piece type 0..7 (7: the castling rook, a rook).
constexpr std::uint8_t kTypeBits[8] = {0, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x20};
// Indexed by piece type less one, so a pawn (type 1) gives 'P' and a king (type 6) gives 'K'.
constexpr char kFenLetters[] = "PNBRQK";

}  // namespace

std::uint8_t TigerPiece(int kind) {
    const int type = KindType(kind);
    // Must come before the table lookup: kinds outside 0 to 0x17 have no code and give 0, the same
    // as an empty square. A black knight, kind 0x12, becomes 0x08 | 0x02 = 0x0A.
    if (type == ptNone || kind < 0 || kind > 0x17) return 0;
    return static_cast<std::uint8_t>(kTypeBits[type] | (KindColour(kind) ? 0x02 : 0x01));
}

int PieceFromTiger(int code) {
    // Stops at the king, so the castling rook, which shares bit 0x20 with the rook, comes back as
    // a plain rook: 0x22 gives type 4 + 16. A code without bit 0x02 counts as White, whether or
    // not 0x01 is set.
    for (int type = ptPawn; type <= ptKing; ++type)
        if (code & kTypeBits[type]) return type | ((code & 0x02) ? BlackBit : 0);
    return 0;
}

std::uint32_t MoveToTiger(const TGenerator& position, TMoveCode move) {
    if (MoveIsNull(move)) return 0;
    const int from = MoveFromSquare(move), to = MoveToSquare(move);
    const int piece = position.PieceAt(from);
    const bool black = KindColour(piece) != 0;
    // A king moving two files is taken as castling. The result has 0xFF where the from square
    // would be, and a low byte using the same bits as the board's castling byte: Black's queenside
    // castling is 2 * 4, giving 0xFF08.
    if (KindType(piece) == ptKing && (to - from == 2 || from - to == 2)) {
        const int side = to > from ? 1 : 2;
        return static_cast<std::uint32_t>(black ? side * 4 : side) | 0xFF00u;
    }
    // Target in the low byte, origin in the next: e2 is 0x52 and e4 is 0x54, so e2-e4 is 0x5254.
    std::uint32_t code = TigerSquare(to) | static_cast<std::uint32_t>(TigerSquare(from)) << 8;
    if (MoveIsPromotion(move))
        code |= static_cast<std::uint32_t>(TigerPiece(MovePieceType(move) | KindColour(piece))) << 16;
    // Needs the position before the move: a pawn changing file onto an empty square can only be
    // capturing en passant. The pawn taken stands one rank behind the target, so White's e5xd6
    // adds d5 (0x45) in the top byte: 0x45005546.
    if (KindType(piece) == ptPawn && SquareFile(from) != SquareFile(to) && position.PieceAt(to) == 0)
        code |= static_cast<std::uint32_t>(TigerSquare(black ? to + 16 : to - 16)) << 24;
    return code;
}

TTigerBoard BoardToTiger(const TGenerator& position) {
    TTigerBoard board{};
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            const int sq = MakeSquare(file, rank);
            board[TigerSquare(sq)] = TigerPiece(position.PieceAt(sq));
        }
    const bool black = position.SideToMove() == Black;
    board[kTigerSideByte] = black ? 2 : 1;
    board[kTigerCastlingByte] = static_cast<std::uint8_t>((position.WhiteCastlingRights() & 3) |
                                                          (position.BlackCastlingRights() & 3) << 2);
    // The model gives the square passed over, 0 meaning none, while the buffer holds the square of
    // the pawn itself. With Black to move, e3 is stored as e4, 0x54; FenFromTiger reverses this
    // shift.
    const int ep = position.GetEnPassantSquare();
    if (ep) board[kTigerEnPassantByte] = TigerSquare(black ? ep + 16 : ep - 16);
    board[kTigerSideWord] = black ? 1 : 0;
    return board;
}

// Reads bytes up to offset 262 without a length check, so the caller must pass a buffer at least
// that long. Ranks run from 8 down to 1, as FEN orders them.
std::string FenFromTiger(const std::uint8_t* board) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = board[TigerSquare(MakeSquare(file, rank))];
            if (code == 0) {
                ++empty;
                continue;
            }
            const int value = PieceFromTiger(code);
            // A nonzero code without a type bit rejects the whole board rather than passing for an
            // empty square.
            if (value == 0) return {};
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            const char letter = kFenLetters[KindType(value) - 1];
            fen += KindColour(value) ? static_cast<char>(letter + 32) : letter;
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank) fen += '/';
    }
    const int side = board[kTigerSideByte];
    if (side != 1 && side != 2) return {};
    fen += side == 1 ? " w " : " b ";
    const int castling = board[kTigerCastlingByte];
    std::string rights;
    if (castling & 1) rights += 'K';
    if (castling & 2) rights += 'Q';
    if (castling & 4) rights += 'k';
    if (castling & 8) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    const int pawn = SquareFromTiger(board[kTigerEnPassantByte]);
    // Steps from the pawn to the square it passed over: with White to move, a pawn on e5 gives e6.
    // A pawn code on the last rank would step off the board, which the check below turns into '-'.
    const int passed = pawn == NoSquare ? NoSquare : side == 1 ? pawn + 16 : pawn - 16;
    if (IsSquare(passed)) {
        fen += static_cast<char>('a' + SquareFile(passed));
        fen += static_cast<char>('1' + SquareRank(passed));
    } else {
        fen += '-';
    }
    fen += " 0 1";
    return fen;
}

std::string_view TigerErrorText(int error) {
    static constexpr std::string_view kTexts[] = {"No error",
                                                  "Error, no detail available",
                                                  "File already exists",
                                                  "File does not exist",
                                                  "Corrupted file",
                                                  "Write error",
                                                  "Line does not exist",
                                                  "Illegal index value",
                                                  "String or list too long",
                                                  "Read only value",
                                                  "Unknown variable",
                                                  "Illegal value",
                                                  "Illegal move"};
    // The bound must follow the table: 12 is the index of its last text.
    return error >= 0 && error <= 12 ? kTexts[error] : std::string_view("Unknown error");
}

}  // namespace vqengines

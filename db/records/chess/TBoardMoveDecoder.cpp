// The board move decoder of the tree readers.
#include "db/records/chess/TBoardMoveDecoder.h"

#include <cstdlib>
#include <cstring>

#include "db/core/MessageTable.h"
#include "db/core/MoveCode.h"
#include "vq20gm.h"

namespace vqdb {
namespace {

// Expands two-byte tree moves into piece, source and target, and can play them on a 0x88 board.
// Below 0x80 the first byte is the source square itself; from there up its high nibble picks
// castling, promotion, en passant or no move. Decoding reads the piece from the board and the
// colour from side_, so a line must go through ApplyMove in game order, as LineGame does to build
// a whole game.
constexpr std::uint8_t kKingType = 6;
constexpr std::uint8_t kPawnType = 1;

void NoMove(std::uint8_t record[4]) {
    record[0] = 1;
    record[1] = 0;
    record[2] = 255;
    record[3] = 255;
}

}  // namespace

TBoardMoveDecoder::~TBoardMoveDecoder() = default;

// The caller's board must outlive its use here, and ApplyMove writes to it.
void TBoardMoveDecoder::Attach(std::int8_t* board, int side) {
    owned_.reset();
    board_ = board;
    side_ = side;
}

void TBoardMoveDecoder::SetPosition(const std::int8_t* board, int side) {
    // After Attach owned_ is empty, so a new board is allocated and the attached one stays as it
    // was.
    if (!owned_) {
        owned_ = std::make_unique<std::int8_t[]>(128);
        board_ = owned_.get();
    }
    std::memcpy(board_, board, 128);
    side_ = side;
}

void TBoardMoveDecoder::DecodeMove(TTwoByteMove move, std::uint8_t record[4]) const {
    const std::uint8_t a = move.first, b = move.second;
    const bool white = side_ == 0;
    record[0] = 1;
    if (a < 0x80) {
        record[1] = board_ ? static_cast<std::uint8_t>(std::abs(board_[a])) : 0;
        record[2] = a;
        record[3] = b & 0x7F;
    } else if (a < 0x90) {
        record[1] = kKingType;
        record[2] = white ? 4 : 116;
        record[3] = white ? 6 : 118;
    } else if (a < 0xA0) {
        record[1] = kKingType;
        record[2] = white ? 4 : 116;
        record[3] = white ? 2 : 114;
    } else if (a < 0xB0) {
        // The piece is the one promoted to, and the second byte holds just the two files: 0xA5,
        // 0x34 for White is a queen going from 0x63 to 0x74.
        record[1] = a & 7;
        const int from = (b >> 4) & 7, to = b & 7;
        record[2] = static_cast<std::uint8_t>(white ? 0x60 | from : 0x10 | from);
        record[3] = static_cast<std::uint8_t>(white ? 0x70 | to : to);
    } else if (a < 0xC0) {
        record[1] = kPawnType;
        record[2] = b & 0x77;
        // The second byte is the source and the low bits of the first are the target file: 0xB3,
        // 0x44 for White goes from 0x44 to 0x53.
        const int rank = (b >> 4) + (white ? 1 : -1);
        record[3] = static_cast<std::uint8_t>(((rank & 7) << 4) | (a & 7));
    } else {
        NoMove(record);
    }
}

void TBoardMoveDecoder::ApplyMove(TTwoByteMove move, std::uint8_t record[4]) {
    // Decoding comes first, since the piece type is read from the source square that the move
    // empties.
    DecodeMove(move, record);
    const std::uint8_t a = move.first;
    if (board_ && a < 0xC0) {
        const bool white = side_ == 0;
        const int from = record[2], to = record[3];
        const std::int8_t sign = white ? 1 : -1;
        if (a < 0x80) {
            board_[to] = board_[from];
            board_[from] = 0;
        } else if (a < 0xA0) {
            const int rank = white ? 0 : 0x70;
            const bool isShort = a < 0x90;
            board_[rank | 4] = 0;
            board_[rank | (isShort ? 7 : 0)] = 0;
            board_[rank | (isShort ? 6 : 2)] = static_cast<std::int8_t>(sign * kKingType);
            board_[rank | (isShort ? 5 : 3)] = static_cast<std::int8_t>(sign * 4);
        } else if (a < 0xB0) {
            board_[from] = 0;
            board_[to] = static_cast<std::int8_t>(sign * (a & 7));
        } else {
            board_[to] = board_[from];
            board_[from] = 0;
            // The captured pawn is not on the target but one rank behind it, seen from the mover:
            // for a white move to 0x53 it stands on 0x43.
            board_[(white ? to - 16 : to + 16) & 0x7F] = 0;
        }
    }
    // The side changes for no-move codes too, and also when there is no board.
    side_ ^= 1;
}

// Call this before ApplyMove plays the move, or the target already holds the moving piece. The
// fifth byte is a signed type stored unsigned, so a black pawn, -1, reads 255.
void TBoardMoveDecoder::DecodeWithTarget(TTwoByteMove move, std::uint8_t record[5]) const {
    DecodeMove(move, record);
    const std::uint8_t a = move.first;
    if (a >= 0x80 && (a & 0x30) != 0)
        record[4] = 129;
    else if (a >= 0xC0 || !board_)
        record[4] = 0;
    else
        record[4] = static_cast<std::uint8_t>(board_[record[3] & 0x7F]);
}

VQGM_Game* LineGame(const std::uint16_t* moves, std::int32_t count, const std::int8_t* board, int side) {
    TBoardMoveDecoder d;
    d.SetPosition(board, side);
    VQGM_Game* game = GameCreate();
    if (!game) FatalError(Err::RamIllegalPointer);
    std::int8_t start[128];
    PieceListToBoard(InitialPieceList(), start);
    // All 128 bytes are compared, off-board ones included, so a difference there also writes a
    // position element.
    if (side != 0 || std::memcmp(board, start, 128) != 0) {
        VQGM_Element e{};
        e.kind = VQGM_POSITION;
        e.board = board;
        e.side = static_cast<std::uint16_t>(side & 1);
        const auto home = [&](int sq, int piece) { return board[sq] == piece; };
        // Bits 1 and 2 are White's short and long castling, 4 and 8 Black's.
        e.castling = static_cast<std::uint8_t>(
            (home(4, 6) && home(7, 4) ? 1 : 0) | (home(4, 6) && home(0, 4) ? 2 : 0) |
            (home(0x74, -6) && home(0x77, -4) ? 4 : 0) | (home(0x74, -6) && home(0x70, -4) ? 8 : 0));
        GameAppendElement(game, &e);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t item[4];
        d.ApplyMove(TTwoByteMove{static_cast<std::uint8_t>(moves[i] & 0xFF),
                                 static_cast<std::uint8_t>(moves[i] >> 8)},
                    item);
        VQGM_Element e{};
        e.kind = VQGM_MOVE;
        e.piece = item[1];
        e.from = item[2];
        e.to = item[3];
        GameAppendElement(game, &e);
    }
    GameFinish(game);
    return game;
}

}  // namespace vqdb

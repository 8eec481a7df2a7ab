// The writer of the one-byte move code.
#include "db/core/TMoveEncoder.h"

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"

namespace vqdb {

// Turns the elements of a game into a byte stream in out_. Moves are written relative to the
// mover's piece slots, so board_ and side_ must follow each element exactly as a reader would.
// Reset comes first, then the elements in game order, then Finish, which reports variations left
// open; EncodeGame runs this whole sequence.
void TMoveEncoder::Reset() {
    board_.Reset();
    out_.Clear();
    side_ = 0;
}

void TMoveEncoder::Write(const VQGM_Element& e) {
    switch (e.kind) {
        case VQGM_MOVE:
            WriteMove(e);
            return;
        case VQGM_VARIATION_START:
            out_.AppendByte(kCodeVariationStart);
            // The side to move goes along with the board at both ends of a variation, since the
            // moves inside change both.
            board_.PushVariation(side_);
            return;
        case VQGM_VARIATION_END:
            out_.AppendByte(kCodeVariationEnd);
            board_.PopVariation(side_);
            return;
        case VQGM_ANNOTATION:
            WriteAnnotation(e);
            return;
        case VQGM_POSITION:
            WritePosition(e);
            return;
        default:
            FatalError(Err::RecordIllegalChessElementType);
    }
}

void TMoveEncoder::WriteMove(const VQGM_Element& e) {
    // The mask keeps three bits each of rank and file.
    const TPackMove move{side_, e.piece, static_cast<std::uint8_t>(e.from & 0x77),
                         static_cast<std::uint8_t>(e.to & 0x77)};
    // Piece type 0 names a null move, as the game module reads it.
    if (e.from == 0xFF || e.piece == 0 || !board_.IsOwnPiece(move)) {
        out_.AppendByte(kCodeNullMove);
        side_ ^= 1;
        return;
    }
    // First slot of the moving side; slot - s is the slot number within that side, which is what
    // the stream carries.
    const int s = side_ * kSlotsPerSide;
    // Slot and special cases are read before the board changes, while the piece still stands on
    // its from square.
    const std::uint8_t slot = board_.SlotAt(move.from);
    const std::uint8_t delta = DeltaOf(move.from, move.to);
    const bool enPassant = board_.IsEnPassant(move);
    const bool promotion = board_.IsPromotion(move);
    // A new piece that the code cannot name would not read back.
    if (promotion && (move.type < kKnight || move.type > kQueen))
        FatalError(Err::RecordIllegalMoveOfPromotedPawn);
    if (enPassant) out_.AppendByte(kCodeEnPassant);
    if (promotion) out_.AppendByte(kCodePromotion);
    const std::uint8_t rank = move.from & 0x70;
    // Castling has its own code and moves the rook here; the king follows in MovePiece. For a king
    // going from 0x04 to 0x02 the rook goes from 0x00 to 0x03, for one going to 0x06 from 0x07 to
    // 0x05.
    if (move.type == kKing && delta == 6) {
        out_.AppendByte(kCodeLongCastling);
        board_.MoveSquare(rank, static_cast<std::uint8_t>(move.to + 1));
    } else if (move.type == kKing && delta == 2) {
        out_.AppendByte(kCodeShortCastling);
        board_.MoveSquare(rank | 7, static_cast<std::uint8_t>(move.to - 1));
    } else {
        const int code = TableCode(side_, slot - s, delta);
        // A negative code means that no single byte names this slot and delta, so two bytes carry
        // them. A promotion has no such long form.
        if (code >= 0) {
            out_.AppendByte(static_cast<std::uint8_t>(code));
        } else {
            if (promotion) FatalError(Err::RecordIllegalMoveOfPromotedPawn);
            out_.AppendByte(static_cast<std::uint8_t>(kCodeSlotMove + slot - s));
            out_.AppendByte(delta);
        }
    }
    // The captured pawn stands on the mover's rank and the target's file: from 0x44 to 0x55 it is
    // on 0x45.
    if (enPassant) board_.RemoveAt(static_cast<std::uint8_t>(rank | (move.to & 7)));
    board_.MovePiece(move);
    if (promotion) {
        // The pawn gives up its slot and the new piece takes the first empty one whose initial
        // type is the same or 0. If there is none, it takes the pawn's slot.
        board_.ClearSlot(slot);
        int chosen = -1;
        const TPieceList& initial = InitialPieceList();
        for (int i = 0; i < kSlotsPerSide && chosen < 0; ++i) {
            const int t = initial.Type(s + i);
            if ((t == 0 || t == move.type) && board_.List().IsEmpty(s + i)) chosen = i;
        }
        if (chosen < 0) chosen = slot - s;
        // Type in the top three bits, slot in the low five: type 2 in slot 9 gives 0x49.
        out_.AppendByte(static_cast<std::uint8_t>((move.type << 5) | chosen));
        board_.SetSlot(s + chosen, move.to, move.type);
    }
    side_ ^= 1;
}

// Lengths 1 and 2 are implied by their codes, 0 and 3 to 255 take one length byte, and longer data
// four bytes, low byte first.
void TMoveEncoder::WriteAnnotation(const VQGM_Element& e) {
    const std::uint32_t n = e.length;
    if (n == 1) {
        out_.AppendByte(kCodeAnnotation1);
    } else if (n == 2) {
        out_.AppendByte(kCodeAnnotation2);
    } else if (n < 256) {
        out_.AppendByte(kCodeAnnotationShort);
        out_.AppendByte(static_cast<std::uint8_t>(n));
    } else {
        std::uint8_t length[4];
        vqbytes::StoreLE32(length, n);
        out_.AppendByte(kCodeAnnotationLong);
        out_.AppendBytes(length, 4);
    }
    if (n > 0) out_.AppendBytes(e.data, n);
}

void TMoveEncoder::WritePosition(const VQGM_Element& e) {
    if (!e.board) FatalError(Err::RecordIllegalChessElementType);
    board_.SetFromBoard(e.board);
    // Only the lowest bit steers the encoder, while the full 16-bit value goes into the stream.
    side_ = e.side & 1;
    std::uint8_t tail[4];
    vqbytes::StoreLE16(tail, e.side);
    tail[2] = e.castling;
    tail[3] = e.ep;
    out_.AppendByte(kCodePosition);
    // Written from board_ and not from the element, so the slots in the stream are the ones that
    // later moves refer to.
    out_.AppendBytes(board_.List().bytes.data(), kPieceListBytes);
    out_.AppendBytes(tail, 4);
}

void TMoveEncoder::Finish() {
    if (board_.HasSaved()) FatalError(Err::RecordFewerClosingThanOpening);
}

// The finished bytes stay in the encoder until its next Reset.
void EncodeGame(VQGM_Game* game, TMoveEncoder& encoder) {
    encoder.Reset();
    GameRewind(game);
    VQGM_Element e{};
    while (GameNextElement(game, &e)) encoder.WriteFast(e);
    encoder.Finish();
}

}  // namespace vqdb

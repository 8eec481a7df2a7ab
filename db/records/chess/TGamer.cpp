// The base game replayer's element table and hooks.
#include "db/records/chess/TGamer.h"

#include <cstring>

#include "db/records/chess/SquareCodes.h"

namespace vqdb {
namespace {

constexpr std::uint32_t kSquareEmpty = 32768;

std::uint32_t CodeOf(int side, int type) {
    return static_cast<std::uint32_t>(side ? BlackCode(type) : WhiteCode(type));
}

}  // namespace

TGamer::TGamer() : ownList_(std::make_unique<TPieceList>(InitialPieceList())) {
    // SetPosition writes through list_, so it has to be bound first.
    list_ = ownList_.get();
    TGamer::SetStartPosition();
}

TGamer::~TGamer() = default;

void TGamer::ClearSquare(int square) {
    codes_[static_cast<std::size_t>(square & 0x7F)] = kSquareEmpty;
}

void TGamer::PutPiece(int entry) {
    const std::uint8_t square = list_->Square(entry);
    // Squares of 128 and above are off the board and get no code. The colour comes from side_, so
    // a piece must be put before the side switches.
    if (square < 128) codes_[square] = CodeOf(side_, list_->Type(entry));
}

void TGamer::PieceMoved(int, int) {}
void TGamer::PieceRemoved(int) {}
void TGamer::PiecePlaced(int, int) {}
void TGamer::ClearEnPassant() {}
void TGamer::SideSwitched() {}
void TGamer::PositionSet(const std::uint8_t*) {}

void TGamer::SetStartPosition() {
    side_ = 0;
    SetPosition(InitialPieceList());
}

// Overwrites the bound list in place and fills the codes directly, without calling the hooks.
void TGamer::SetPosition(const TPieceList& list) {
    *list_ = list;
    std::int8_t board[128];
    PieceListToBoard(*list_, board);
    for (int square = 0; square < 128; ++square) {
        const int t = board[square];
        codes_[static_cast<std::size_t>(square)] = !IsBoardSquare(square) ? 0
                                                   : t == 0               ? kSquareEmpty
                                                   : t > 0                ? CodeOf(0, t)
                                                                          : CodeOf(1, -t);
    }
}

void TGamer::MoveEntry(int entry, int offset) {
    // Called first, while the list and the codes still show the piece on its origin.
    PieceMoved(entry, offset);
    const std::uint8_t from = list_->Square(entry) & 0x77;
    ClearSquare(from);
    const std::uint8_t to = ApplyDelta(from, offset);
    list_->SetSquare(entry, to);
    destination_ = 1;
    // Called for quiet moves too. The code of the destination is still that of its former
    // occupant, because PutPiece comes last.
    PieceRemoved(to);
    destination_ = 0;
    PutPiece(entry);
}

void TGamer::SwitchSide() {
    side_ ^= 1;
    SideSwitched();
}

int TGamer::ExecuteMove(const std::uint8_t* element, std::size_t available) {
    ClearEnPassant();
    if (available == 0) return -1;
    const std::uint8_t c = element[0];
    if (c == kCodeEnd) return 0;
    if (c == kCodePosition) {
        if (available < kPositionElementBytes) return -1;
        TPieceList list;
        std::memcpy(list.bytes.data(), element + 1, kPieceListBytes);
        // The list is checked in a local copy, so an unsound one leaves the current position
        // untouched.
        if (!list.IsSound()) return -1;
        SetPosition(list);
        side_ = element[1 + kPieceListBytes] & 1;
        SideSwitched();
        PositionSet(element);
        return kPositionElementBytes;
    }
    if (c > kCodeSlotMoveLast) return -1;
    // The decoder checks the element against the list (slots present, codes
    // in range) so that a damaged one changes nothing.
    TDecodedMove m;
    if (!DecodeMoveElement(*list_, side_, element, available, m)) return -1;
    const int base = side_ ? kSlotsPerSide : 0;
    const TMoveTable& table = MoveTable(side_);
    if (c < kTableCodes) {
        MoveEntry(base + table[c].slot, table[c].delta);
    } else if (c == kCodeLongCastling) {
        // Offsets wrap through the 0x77 mask: a king on 0x04 plus 6 gives 0x0A, masked to 0x02,
        // and the rook goes from 0x00 to 0x03. Each piece runs the full hook sequence.
        MoveEntry(base + 15, 6);
        MoveEntry(base + 12, 3);
    } else if (c == kCodeShortCastling) {
        MoveEntry(base + 15, 2);
        MoveEntry(base + 13, 6);
    } else if (c == kCodePromotion) {
        const TMoveTableEntry e = table[element[1]];
        MoveEntry(base + e.slot, e.delta);
        const int entry = base + (element[2] & 31);
        // Read after the pawn has moved, so this is the promotion square. The third byte holds the
        // type in its top three bits and the slot in the lower five: 0x4A is type 2, slot 10.
        const std::uint8_t square = list_->Square(base + e.slot);
        const int type = element[2] >> 5;
        list_->Set(entry, square, static_cast<std::uint8_t>(type));
        PutPiece(entry);
        PiecePlaced(square, type);
    } else if (c == kCodeEnPassant) {
        const TMoveTableEntry e = table[element[1]];
        // Must be saved before MoveEntry overwrites the entry's square.
        const std::uint8_t origin = list_->Square(base + e.slot) & 0x77;
        MoveEntry(base + e.slot, e.delta);
        // The captured pawn stands on the rank of the origin and the file of the destination: from
        // 0x44 to 0x53 the victim is on 0x43. The destination flag is 0 for this removal, and the
        // square is cleared only after the hook.
        const int victim = (origin & 0x70) | (list_->Square(base + e.slot) & 7);
        PieceRemoved(victim);
        ClearSquare(victim);
    } else if (c != kCodeNullMove) {
        // The slot is in the code itself and the offset in the next byte. A null move takes none
        // of the branches and only switches the side.
        MoveEntry(base + (c - kCodeSlotMove), element[1]);
    }
    // Comes last, since the moves above colour their pieces by side_.
    SwitchSide();
    return m.size;
}

}  // namespace vqdb

// The one-byte move code: tables, piece lists, element decoding and the
// stream utilities.
#include "db/core/MoveCode.h"

#include <algorithm>
#include <cstring>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"

namespace vqdb {
namespace {

// Turns the byte codes of a game stream into moves on a 36-slot piece list, and maps a slot and
// delta back to a table code. Both move tables are built at compile time from the delta lists
// below, and the code lookup is derived from those tables, so they stay in step. A reader decodes
// a move with DecodeMoveElement and must play it with ApplyDecodedMove on the same list and side
// before decoding the next. ElementSize is the common measure by which the comparing, skipping and
// trimming functions step through a stream without passing its length.
constexpr std::uint8_t kBishopDeltas[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                          0x17, 0x26, 0x35, 0x53, 0x62, 0x71};
// The high nibble moves the rank and the low nibble the file, each modulo 8, so 0x07 is one file
// to the left and 0x70 one rank down.
constexpr std::uint8_t kRookDeltas[] = {0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                                        0x70, 0x60, 0x50, 0x40, 0x30, 0x20, 0x10};
constexpr std::uint8_t kKnightDeltas[] = {0x67, 0x76, 0x16, 0x27, 0x21, 0x12, 0x72, 0x61};
constexpr std::uint8_t kKingDeltas[] = {0x11, 0x77, 0x17, 0x71, 0x07, 0x01, 0x70, 0x10};
// Row 0 moves up the board, row 1 down. The order within a row enters the code: the double step
// comes fourth, so the e-pawn in slot 4 gets 4 * 4 + 3 = 19 for it.
constexpr std::uint8_t kPawnDeltas[2][4] = {{0x10, 0x17, 0x11, 0x20}, {0x70, 0x77, 0x71, 0x60}};

// The running index n becomes the code stored in streams, so reordering a delta list or a block
// would change the meaning of existing data. The blocks start at 0 (pawns), 32 (knights), 48
// (bishops), 74 (rooks), 102 (queen), 129 (king) and 137 (spares), and end before 207.
constexpr TMoveTable MakeMoveTable(int side) {
    TMoveTable t{};
    int n = 0;
    auto add = [&](int slot, const std::uint8_t* deltas, int count) {
        for (int i = 0; i < count; ++i) t[n++] = {deltas[i], static_cast<std::uint8_t>(slot)};
    };
    for (int slot = 0; slot < 8; ++slot) add(slot, kPawnDeltas[side], 4);
    for (int slot = 8; slot < 10; ++slot) add(slot, kKnightDeltas, 8);
    // Thirteen deltas instead of fourteen, because 0x44 serves both diagonals: four files left and
    // four files right are the same modulo 8.
    for (int slot = 10; slot < 12; ++slot) add(slot, kBishopDeltas, 13);
    for (int slot = 12; slot < 14; ++slot) add(slot, kRookDeltas, 14);
    add(14, kBishopDeltas, 13);
    add(14, kRookDeltas, 14);
    add(15, kKingDeltas, 8);
    // A spare slot may hold any type from knight to queen, so it gets the queen's lines plus the
    // knight's jumps, 35 deltas in all.
    for (int slot = 16; slot < 18; ++slot) {
        add(slot, kBishopDeltas, 13);
        add(slot, kRookDeltas, 14);
        add(slot, kKnightDeltas, 8);
    }
    return t;
}

constexpr TMoveTable kMoveTables[2] = {MakeMoveTable(0), MakeMoveTable(1)};
// These checks pin the numbering at its end and in the middle; an added or dropped delta stops the
// build instead of shifting codes silently.
static_assert(kMoveTables[0][206].slot == 17 && kMoveTables[0][206].delta == 0x61);
static_assert(kMoveTables[0][207].slot == 0 && kMoveTables[0][207].delta == 0);
static_assert(kMoveTables[0][19].delta == 0x20 && kMoveTables[1][19].delta == 0x60);

// Code + 1 of each (side, slot, delta) at 128 * (18 * side + slot) + delta;
// 0 = none.
struct TCodeLookup {
    std::uint8_t code[2 * kSlotsPerSide * 128];
};

// Codes are stored plus one so that the zero fill can mean "none"; the largest, 206 + 1, still
// fits a byte. Counting down lets the lowest code win if a slot ever lists a delta twice, and
// starting at 206 keeps the unused entry 207 from claiming slot 0, delta 0.
constexpr TCodeLookup MakeCodeLookup() {
    TCodeLookup lookup{};
    for (int side = 0; side < 2; ++side)
        for (int c = kTableCodes - 1; c >= 0; --c) {
            const TMoveTableEntry e = kMoveTables[side][c];
            lookup.code[128 * (side * kSlotsPerSide + e.slot) + e.delta] = static_cast<std::uint8_t>(c + 1);
        }
    return lookup;
}

constexpr TCodeLookup kCodeLookup = MakeCodeLookup();

constexpr TPieceList MakeInitialList() {
    TPieceList l{};
    // The order here fixes slots 8 to 15 and must match the blocks of MakeMoveTable. The first
    // value is the file, so Black's king lands in slot 18 + 15 = 33 on 0x70 + 4 = 0x74.
    constexpr std::uint8_t officers[8][2] = {{0x01, kKnight}, {0x06, kKnight}, {0x02, kBishop},
                                             {0x05, kBishop}, {0x00, kRook},   {0x07, kRook},
                                             {0x03, kQueen},  {0x04, kKing}};
    for (int side = 0; side < 2; ++side) {
        const int s = side * kSlotsPerSide;
        const std::uint8_t pawnRank = side ? 0x60 : 0x10;
        const std::uint8_t backRank = side ? 0x70 : 0x00;
        for (int f = 0; f < 8; ++f) {
            l.bytes[2 * (s + f)] = static_cast<std::uint8_t>(pawnRank + f);
            l.bytes[2 * (s + f) + 1] = kPawn;
        }
        for (int i = 0; i < 8; ++i) {
            l.bytes[2 * (s + 8 + i)] = static_cast<std::uint8_t>(backRank + officers[i][0]);
            l.bytes[2 * (s + 8 + i) + 1] = officers[i][1];
        }
        for (int slot = 16; slot < 18; ++slot) {
            l.bytes[2 * (s + slot)] = kOffBoard;
            l.bytes[2 * (s + slot) + 1] = 0;
        }
    }
    return l;
}

constexpr TPieceList kInitialList = MakeInitialList();

}  // namespace

// An empty slot must hold exactly kOffBoard, not just any square off the board. Two slots on one
// square still pass, which happens in play because a captured piece keeps its slot.
bool TPieceList::IsSound() const {
    for (int slot = 0; slot < 2 * kSlotsPerSide; ++slot) {
        const std::uint8_t square = Square(slot), type = Type(slot);
        if (type == 0 ? square != kOffBoard : (type > kKing || !IsBoardSquare(square))) return false;
    }
    return true;
}

const TPieceList& InitialPieceList() {
    return kInitialList;
}

const TMoveTable& MoveTable(int side) {
    return kMoveTables[side & 1];
}

// The range checks keep a bad slot or delta from reading a neighbouring row. For White's slot 4
// and delta 0x20 the index is 128 * 4 + 32 = 544, which holds 20, so the result is 19; an entry of
// 0 gives -1.
int TableCode(int side, int slot, std::uint8_t delta) {
    if (slot < 0 || slot >= kSlotsPerSide || delta >= 128) return -1;
    return kCodeLookup.code[128 * ((side & 1) * kSlotsPerSide + slot) + delta] - 1;
}

const std::uint8_t* TableCodeLookup() {
    return kCodeLookup.code;
}

// Empty slots write their zero to index 8, which is no board square. Where two slots share a
// square, the later slot decides, so a Black entry overrides a White one.
void PieceListToBoard(const TPieceList& list, std::int8_t* board) {
    std::memset(board, 0, 128);
    for (int slot = 0; slot < 2 * kSlotsPerSide; ++slot) {
        const std::uint8_t square = list.Square(slot) & 0x7F;
        const int type = list.Type(slot);
        board[square] = static_cast<std::int8_t>(slot < kSlotsPerSide ? type : -type);
    }
}

// The later slot also wins here when two share a square. Empty slots leave their number at index
// 8, so only entries of real board squares tell anything.
void BuildSquareMap(const TPieceList& list, std::uint8_t* map) {
    std::memset(map, kNoSlot, 128);
    for (int slot = 0; slot < 2 * kSlotsPerSide; ++slot)
        map[list.Square(slot) & 0x7F] = static_cast<std::uint8_t>(slot);
}

// Two passes are needed: the first seats the pieces standing on their initial squares, so that a
// displaced piece met earlier in square order cannot take their slots. With White queens on d1, e5
// and f5, the one on d1 keeps slot 14 and the others get 16 and 17.
void ListFromBoard(const std::int8_t* board, TPieceList& list) {
    for (int slot = 0; slot < 2 * kSlotsPerSide; ++slot) list.Clear(slot);
    bool done[128] = {};
    for (int square = 0; square < 128; ++square) {
        const int v = board[square];
        if (v == 0 || !IsBoardSquare(square)) continue;
        // Checking the range here covers the second pass too, since this loop visits the same
        // squares first.
        if (v < -kKing || v > kKing) FatalError(Err::RecordIllegalChessElementType);
        const int s = v < 0 ? kSlotsPerSide : 0;
        const int type = v < 0 ? -v : v;
        for (int slot = 0; slot < 16; ++slot)
            if (kInitialList.Square(s + slot) == square && kInitialList.Type(s + slot) == type) {
                list.Set(s + slot, static_cast<std::uint8_t>(square), static_cast<std::uint8_t>(type));
                done[square] = true;
            }
    }
    for (int square = 0; square < 128; ++square) {
        const int v = board[square];
        if (v == 0 || !IsBoardSquare(square) || done[square]) continue;
        const int s = v < 0 ? kSlotsPerSide : 0;
        const int type = v < 0 ? -v : v;
        int found = -1;
        // Pawns skip this block and can only use slots 0 to 7, so a ninth pawn of one colour ends
        // in the error below. Officers fall back to pawn slots last, which leaves room for several
        // promoted pieces.
        if (type != kPawn) {
            for (int slot = 8; slot < 16 && found < 0; ++slot)
                if (kInitialList.Type(s + slot) == type && list.IsEmpty(s + slot)) found = slot;
            for (int slot = 16; slot < 18 && found < 0; ++slot)
                if (list.IsEmpty(s + slot)) found = slot;
        }
        for (int slot = 0; slot < 8 && found < 0; ++slot)
            if (list.IsEmpty(s + slot)) found = slot;
        if (found < 0) FatalError(Err::RecordTooManyPiecesOfOneKind);
        list.Set(s + found, static_cast<std::uint8_t>(square), static_cast<std::uint8_t>(type));
    }
}

std::uint8_t MoveCodeEnd() {
    return kCodeEnd;
}

std::uint8_t MoveCodeOpenVariation() {
    return kCodeVariationStart;
}

std::uint8_t MoveCodeCloseVariation() {
    return kCodeVariationEnd;
}

// The caller must ensure position < length, since the code byte is read unchecked. Codes that
// match no branch, such as the variation marks, keep the size 1. When a length field is itself cut
// off, the size is set just above what is left, so the final test yields 0. The 64-bit sum keeps 5
// plus a huge 32-bit length from wrapping.
std::size_t ElementSize(const std::uint8_t* stream, std::size_t length, std::size_t position) {
    const std::size_t left = length - position;
    const std::uint8_t code = stream[position];
    std::uint64_t size = 1;
    if (code < kTableCodes || code == kCodeLongCastling || code == kCodeShortCastling ||
        code == kCodeNullMove)
        size = 1;
    else if (code == kCodePromotion)
        size = 3;
    else if (code == kCodeEnPassant || (code >= kCodeSlotMove && code <= kCodeSlotMoveLast) ||
             code == kCodeAnnotation1)
        size = 2;
    else if (code == kCodePosition)
        size = kPositionElementBytes;
    else if (code == kCodeAnnotation2)
        size = 3;
    else if (code == kCodeAnnotationShort)
        size = left < 2 ? 2 : 2 + std::uint64_t{stream[position + 1]};
    else if (code == kCodeAnnotationLong)
        size = left < 5 ? 5 : 5 + std::uint64_t{vqbytes::LoadLE32(stream + position + 1)};
    return size <= left ? static_cast<std::size_t>(size) : 0;
}

// The result is reset only once the code is known to be a move, and a later failure leaves it
// partly filled, so its fields count only when true is returned.
bool DecodeMoveElement(const TPieceList& list, int side, const std::uint8_t* bytes, std::size_t available,
                       TDecodedMove& move) {
    if (available == 0) return false;
    const std::uint8_t code = bytes[0];
    if (!IsMoveCode(code)) return false;
    const int s = (side & 1) * kSlotsPerSide;
    const TMoveTable& table = kMoveTables[side & 1];
    move = TDecodedMove{};
    move.code = code;
    // The mover of a table code; false when the code or the slot is unusable.
    auto tableMove = [&](std::uint8_t c) {
        // The check matters for the second byte of a promotion or en passant element, which can
        // hold any value.
        if (c >= kTableCodes) return false;
        const TMoveTableEntry e = table[c];
        move.slot = static_cast<std::uint8_t>(s + e.slot);
        if (list.IsEmpty(move.slot)) return false;
        move.type = list.Type(move.slot);
        move.from = list.Square(move.slot) & 0x77;
        move.to = ApplyDelta(move.from, e.delta);
        move.tableDelta = e.delta;
        return true;
    };
    if (code < kTableCodes) return tableMove(code);
    switch (code) {
        case kCodeLongCastling:
        case kCodeShortCastling: {
            const int rook = s + (code == kCodeLongCastling ? 12 : 13);
            move.slot = static_cast<std::uint8_t>(s + 15);
            if (list.Type(move.slot) != kKing || list.IsEmpty(rook)) return false;
            move.type = kKing;
            move.from = list.Square(move.slot) & 0x77;
            // Modulo 8, a delta of 6 is two files to the left: a king on 0x04 goes to 0x02 for
            // long castling and to 0x06 for short.
            move.to = ApplyDelta(move.from, code == kCodeLongCastling ? 6 : 2);
            return true;
        }
        case kCodePromotion: {
            if (available < 3 || !tableMove(bytes[1])) return false;
            // The byte 0xB0 means type 5 (queen) in slot 16. Five bits can name slots up to 31,
            // hence the check against the side's 18; the type check rules out pawn and king.
            const std::uint8_t p = bytes[2];
            const int type = p >> 5, slot = p & 31;
            if (type < kKnight || type > kQueen || slot >= kSlotsPerSide) return false;
            move.size = 3;
            // Replaces the mover's type that tableMove stored; move.slot still names the pawn's
            // slot.
            move.type = static_cast<std::uint8_t>(type);
            move.promotion = p;
            return true;
        }
        case kCodeEnPassant:
            if (available < 2 || !tableMove(bytes[1])) return false;
            move.size = 2;
            return true;
        case kCodeNullMove:
            move.from = move.to = 255;
            return true;
        default: {  // 212-229
            if (available < 2) return false;
            move.size = 2;
            // Code 216 names slot 4 of the side to move. The delta byte is free, so this form
            // reaches targets the table has no code for.
            move.slot = static_cast<std::uint8_t>(s + code - kCodeSlotMove);
            if (list.IsEmpty(move.slot)) return false;
            move.type = list.Type(move.slot);
            move.from = list.Square(move.slot) & 0x77;
            move.to = ApplyDelta(move.from, bytes[1]);
            return true;
        }
    }
}

// The move must come from DecodeMoveElement with this same list and side, because slots are used
// here without further checks.
void ApplyDecodedMove(TPieceList& list, int& side, const TDecodedMove& move) {
    const int s = (side & 1) * kSlotsPerSide;
    const std::uint8_t backRank = side & 1 ? 0x70 : 0x00;
    switch (move.code) {
        case kCodeLongCastling:
            list.SetSquare(s + 15, backRank | 0x02);
            list.SetSquare(s + 12, backRank | 0x03);
            break;
        case kCodeShortCastling:
            list.SetSquare(s + 15, backRank | 0x06);
            list.SetSquare(s + 13, backRank | 0x05);
            break;
        case kCodePromotion: {
            // The rank is forced to the last one of the side and only the file is taken from the
            // decoded target.
            const std::uint8_t square = static_cast<std::uint8_t>((side & 1 ? 0x00 : 0x70) | (move.to & 7));
            list.SetSquare(move.slot, square);
            // This must follow the pawn's move: if the new piece takes the pawn's own slot, its
            // type replaces the pawn. Otherwise the pawn keeps its slot on the same square.
            list.Set(s + (move.promotion & 31), square, static_cast<std::uint8_t>(move.promotion >> 5));
            break;
        }
        case kCodeEnPassant: {
            // The rank is one step ahead of the start square and the file comes from the target. A
            // White pawn on 0x44 with delta 0x17 ends on 0x53; the captured pawn's slot is not
            // touched.
            const int rank = (move.from & 0x70) + (side & 1 ? -0x10 : 0x10);
            list.SetSquare(move.slot, static_cast<std::uint8_t>((rank & 0x70) | (move.to & 7)));
            break;
        }
        case kCodeNullMove:
            break;
        default:
            list.SetSquare(move.slot, move.to);
            break;
    }
    // A null move passes the turn as well.
    side ^= 1;
}

// The result is always the start of an element. If two promotions differ only in their third byte,
// the offset of the 209 is returned, so a caller can cut there without splitting an element.
std::size_t CommonCodePrefix(const std::uint8_t* a, std::size_t lengthA, const std::uint8_t* b,
                             std::size_t lengthB) {
    const std::size_t n = std::min(lengthA, lengthB);
    std::size_t position = 0;
    while (position < n) {
        if (a[position] != b[position]) return position;
        const std::size_t sizeA = ElementSize(a, lengthA, position);
        const std::size_t sizeB = ElementSize(b, lengthB, position);
        if (sizeA == 0 || sizeB == 0) {
            // Cut short: equal only when both streams end with the same bytes.
            const bool same =
                lengthA == lengthB && std::memcmp(a + position, b + position, n - position) == 0;
            return same ? n : position;
        }
        // Equal code bytes can still have different sizes, as with annotations of different
        // length. Comparing sizeA bytes stays inside both streams because ElementSize has checked
        // each against its own length.
        if (sizeA != sizeB || std::memcmp(a + position, b + position, sizeA) != 0) return position;
        position += sizeA;
    }
    return n;
}

// Depth starts at 1 for the 231 already passed. In 231 5 231 6 232 7 232 8, a start at position 1
// ends at 7, on the 8, as the inner pair only raises and lowers the depth.
void SkipVariation(const std::uint8_t* stream, std::size_t length, std::size_t& position) {
    int depth = 1;
    while (position < length) {
        const std::uint8_t code = stream[position];
        if (code > kCodeAnnotationLong) return;
        const std::size_t size = ElementSize(stream, length, position);
        if (size == 0) {
            position = length;
            return;
        }
        position += size;
        if (code == kCodeVariationStart)
            ++depth;
        else if (code == kCodeVariationEnd && --depth == 0)
            return;
    }
}

// Compacts in the same buffer, with kept never ahead of read. The stream 19 231 5 232 233 0 20
// becomes 19 20 with length 2; bytes behind the new length are left as they are.
void StripVariations(std::uint8_t* stream, std::size_t& length) {
    std::size_t read = 0, kept = 0;
    while (read < length) {
        const std::uint8_t code = stream[read];
        if (code > kCodeAnnotationLong) break;
        const std::size_t size = ElementSize(stream, length, read);
        if (size == 0) break;
        if (code == kCodeVariationStart) {
            read += size;
            SkipVariation(stream, length, read);
            continue;
        }
        if (IsMoveCode(code) || code == kCodePosition) {
            // Source and target can overlap, for example when a 77-byte position moves down by a
            // few bytes, so memcpy would not do.
            std::memmove(stream + kept, stream + read, size);
            kept += size;
        }
        read += size;
    }
    length = kept;
}

}  // namespace vqdb

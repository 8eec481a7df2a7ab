// The one-byte move code: the byte stream in which native bases store the
// moves, variations, annotations and set-up positions of a game, and in
// which the base tree data holds its lines. This unit holds the codes, the
// piece list that writer and reader keep while walking a stream, the move
// tables of both sides, the decoding of one element (shared by every reader),
// and the utilities that walk, trim and compare streams without leaving
// their length.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vqdb {

// Codes of the stream; 0-206 are move-table codes of the side to move.
inline constexpr std::uint8_t kTableCodes = 207;
inline constexpr std::uint8_t kCodeLongCastling = 207;
inline constexpr std::uint8_t kCodeShortCastling = 208;
inline constexpr std::uint8_t kCodePromotion = 209;  // table code, (type << 5) | slot
inline constexpr std::uint8_t kCodeEnPassant = 210;  // table code
inline constexpr std::uint8_t kCodeNullMove = 211;
inline constexpr std::uint8_t kCodeSlotMove = 212;  // 212-229: slot (code - 212), then the delta
inline constexpr std::uint8_t kCodeSlotMoveLast = 229;
inline constexpr std::uint8_t kCodePosition = 230;  // piece list, side word, two bytes
inline constexpr std::uint8_t kCodeVariationStart = 231;
inline constexpr std::uint8_t kCodeVariationEnd = 232;
inline constexpr std::uint8_t kCodeAnnotation1 = 233;
inline constexpr std::uint8_t kCodeAnnotation2 = 234;
inline constexpr std::uint8_t kCodeAnnotationShort = 235;  // length byte, bytes
inline constexpr std::uint8_t kCodeAnnotationLong = 236;   // 32-bit length, bytes
inline constexpr std::uint8_t kCodeEnd = 237;              // end of a line (tree data only)

inline constexpr int kSlotsPerSide = 18;
inline constexpr int kPieceListBytes = 72;
inline constexpr int kPositionElementBytes = 77;  // code, list, side word, two bytes
inline constexpr std::uint8_t kOffBoard = 0x08;   // square of an empty slot
inline constexpr std::uint8_t kNoSlot = 255;      // square map: no piece

// Piece types.
inline constexpr std::uint8_t kPawn = 1, kKnight = 2, kBishop = 3, kRook = 4, kQueen = 5, kKing = 6;

constexpr bool IsBoardSquare(int square) {
    return square >= 0 && square < 128 && (square & 0x88) == 0;
}
// Target of a delta: file and rank each move modulo 8.
constexpr std::uint8_t ApplyDelta(int from, int delta) {
    return static_cast<std::uint8_t>((from + delta) & 0x77);
}
// The delta that leads from one square to another.
constexpr std::uint8_t DeltaOf(int from, int to) {
    return static_cast<std::uint8_t>(((to | 0x08) - from) & 0x77);
}

// 36 two-byte slots, White's 18 then Black's 18: square, then piece type;
// an empty slot holds square 0x08 and type 0. Slots 0-7 pawns (files a-h),
// 8-9 knights, 10-11 bishops, 12-13 rooks, 14 queen, 15 king, 16-17 spare.
struct TPieceList {
    std::array<std::uint8_t, kPieceListBytes> bytes;

    std::uint8_t Square(int slot) const { return bytes[2 * slot]; }
    std::uint8_t Type(int slot) const { return bytes[2 * slot + 1]; }
    bool IsEmpty(int slot) const { return Type(slot) == 0; }
    void SetSquare(int slot, std::uint8_t square) { bytes[2 * slot] = square; }
    void Set(int slot, std::uint8_t square, std::uint8_t type) {
        bytes[2 * slot] = square;
        bytes[2 * slot + 1] = type;
    }
    void Clear(int slot) { Set(slot, kOffBoard, 0); }
    // Every slot empty, or a piece type 1-6 on a board square.
    bool IsSound() const;
};
static_assert(sizeof(TPieceList) == kPieceListBytes);

const TPieceList& InitialPieceList();

// One move-table entry: a delta and a slot within the side.
struct TMoveTableEntry {
    std::uint8_t delta;
    std::uint8_t slot;
};
// 208 entries; 207 is (0, 0) and never used.
using TMoveTable = std::array<TMoveTableEntry, 208>;
const TMoveTable& MoveTable(int side);
// The first table code of the side for (slot within the side, delta), or -1
// when the table has none. A direct lookup in place of the scan of entries.
int TableCode(int side, int slot, std::uint8_t delta);
// TableCode's lookup for the move writer's fast path: entry 128 * s + delta
// holds the code + 1 of piece-list slot s (0-35, Black's from 18 on) and the
// delta when the table of the slot's side has one, else 0.
const std::uint8_t* TableCodeLookup();

// A 128-square 0x88 board of signed piece types (White positive): zero, then
// each White slot's type and each Black slot's negated type at its square.
void PieceListToBoard(const TPieceList& list, std::int8_t* board);
// All 128 entries 255, then map[square of slot i] = i for every slot.
void BuildSquareMap(const TPieceList& list, std::uint8_t* map);
// The piece list of a board: pieces on the initial square of an initial
// slot of their colour and type keep that slot, the others take a free slot
// of their initial type, a spare slot, then a pawn slot. Error 807 when no
// slot is left, Error 812 for a value outside -6..6.
void ListFromBoard(const std::int8_t* board, TPieceList& list);

std::uint8_t MoveCodeEnd();
std::uint8_t MoveCodeOpenVariation();
std::uint8_t MoveCodeCloseVariation();

// The size in bytes of the element at `position` (< length), or 0 when the
// element is cut short by the length. Codes 237-255 are one byte.
std::size_t ElementSize(const std::uint8_t* stream, std::size_t length, std::size_t position);
inline bool IsMoveCode(std::uint8_t code) {
    return code <= kCodeSlotMoveLast;
}

// One decoded move element (codes 0-229).
struct TDecodedMove {
    std::uint8_t code = 0;
    std::uint8_t size = 1;        // bytes of the element
    std::uint8_t slot = 0;        // absolute slot of the moving piece (none for 211)
    std::uint8_t type = 0;        // the piece after the move (the new type of a promotion)
    std::uint8_t from = 0;        // 0x88 squares (255 for a null move)
    std::uint8_t to = 0;          // 0x88 squares (255 for a null move)
    std::uint8_t promotion = 0;   // 209: the byte (type << 5) | slot
    std::uint8_t tableDelta = 0;  // delta of the table entry (209, 210)
};

// Decodes the move element at `bytes` (`available` bytes of the stream from
// there) against the list and the side to move. False for a damaged element:
// cut short, a table code above 206 after 209 or 210, a promotion slot above
// 17 or type outside 2-5, a move of an empty slot, castling without a king
// in slot 15 or a rook in slot 12 or 13. Nothing outside `available`, the
// tables or the list is read. Codes 230 and above are not moves: false.
bool DecodeMoveElement(const TPieceList& list, int side, const std::uint8_t* bytes, std::size_t available,
                       TDecodedMove& move);
// Plays a decoded move on the list (castling moves king and rook, a
// promotion puts the new piece in its slot; captured pieces keep their
// slots) and switches the side.
void ApplyDecodedMove(TPieceList& list, int& side, const TDecodedMove& move);

// Offset of the first element in which the two streams differ (whole
// elements compared), or the smaller length when none within it differs.
// An element cut short counts as equal only when both streams end alike.
std::size_t CommonCodePrefix(const std::uint8_t* a, std::size_t lengthA, const std::uint8_t* b,
                             std::size_t lengthB);
// From just behind a 231 to just behind its matching 232; stops at a code
// above 236 (left before it) and at the length (also inside an element cut
// short).
void SkipVariation(const std::uint8_t* stream, std::size_t length, std::size_t& position);
// Keeps the main line's moves and positions in place; drops variations,
// unmatched 232 and annotations; stops at a code above 236 and at an element
// cut short.
void StripVariations(std::uint8_t* stream, std::size_t& length);

}  // namespace vqdb

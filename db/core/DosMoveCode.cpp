// The move tables and initial piece lists of DOS game bodies.
#include "db/core/DosMoveCode.h"

namespace vqdb {
namespace {

// Builds at compile time, for each side, the table that turns a move code into a square delta and
// a piece slot, and the piece list those slots point into. Both use one slot order, king, queen,
// rooks, bishops, knights, pawns and four extra pieces, so a change to one needs the same change
// in the other. A delta holds the rank step in its high digit and the file step in its low one,
// modulo 8: 0x17 is one rank up and one file down.
constexpr std::uint8_t kKing[] = {0x00, 0x10, 0x11, 0x01, 0x71, 0x70, 0x77, 0x07, 0x17, 0x02, 0x06};
constexpr std::uint8_t kQueen[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01, 0x02, 0x03,
                                   0x04, 0x05, 0x06, 0x07, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                   0x77, 0x71, 0x62, 0x53, 0x44, 0x35, 0x26, 0x17};
constexpr std::uint8_t kRook[] = {0x70, 0x60, 0x50, 0x40, 0x30, 0x20, 0x10,
                                  0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
// 0x44 ends up in both diagonals because four steps either way are equal modulo 8; dropping the
// double would shift the codes after it.
constexpr std::uint8_t kBishop[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                    0x71, 0x62, 0x53, 0x44, 0x35, 0x26, 0x17};
constexpr std::uint8_t kKnight[] = {0x12, 0x72, 0x21, 0x61, 0x27, 0x67, 0x16, 0x76};
constexpr std::uint8_t kPawn[2][6] = {{0x10, 0x20, 0x01, 0x11, 0x07, 0x17},
                                      {0x70, 0x60, 0x01, 0x71, 0x07, 0x77}};

constexpr TDosMoveTable MakeTable(int side) {
    TDosMoveTable t{};
    int n = 0;
    auto add = [&](int slot, const std::uint8_t* deltas, int count) {
        for (int i = 0; i < count; ++i) t[n++] = {deltas[i], static_cast<std::uint8_t>(slot)};
    };
    add(0, kKing, 11);
    add(1, kQueen, 28);
    add(2, kRook, 14);
    add(3, kRook, 14);
    add(4, kBishop, 14);
    add(5, kBishop, 14);
    add(6, kKnight, 8);
    add(7, kKnight, 8);
    // Codes run on from slot to slot, so the pawns start at 111; slot 12 starts at 111 + 4 * 6 =
    // 135 and code 136 is its second delta.
    for (int slot = 8; slot < 16; ++slot) add(slot, kPawn[side], 6);
    add(16, kKnight, 8);
    add(17, kBishop, 14);
    add(18, kRook, 14);
    add(19, kQueen, 28);
    return t;
}

constexpr TDosMoveTable kTables[2] = {MakeTable(0), MakeTable(1)};
static_assert(kTables[0][222].slot == 19 && kTables[0][222].delta == 0x17);
static_assert(kTables[0][136].slot == 12 && kTables[0][136].delta == 0x20);
static_assert(kTables[0][223].slot == 0 && kTables[0][223].delta == 0);

constexpr TDosPieceList MakeList(int side) {
    TDosPieceList l{};
    const std::uint8_t back = side ? 0x70 : 0x00, pawns = side ? 0x60 : 0x10;
    constexpr std::uint8_t files[8] = {4, 3, 0, 7, 2, 5, 1, 6};
    constexpr std::uint8_t types[8] = {6, 5, 4, 4, 3, 3, 2, 2};
    for (int i = 0; i < 8; ++i) l[i] = DosEntry(static_cast<std::uint8_t>(back | files[i]), types[i]);
    for (int f = 0; f < 8; ++f) l[8 + f] = DosEntry(static_cast<std::uint8_t>(pawns | f), 1);
    // The extra slots start off the board with types 2 to 5, matching table slots 16 to 19; slots
    // 20 and 21 stay 0.
    for (int i = 0; i < 4; ++i) l[16 + i] = DosEntry(kDosOffBoard, static_cast<std::uint8_t>(2 + i));
    return l;
}

constexpr TDosPieceList kLists[2] = {MakeList(0), MakeList(1)};

}  // namespace

const TDosMoveTable& DosMoveTable(int side) {
    return kTables[side & 1];
}

const TDosPieceList& DosInitialList(int side) {
    return kLists[side & 1];
}

}  // namespace vqdb

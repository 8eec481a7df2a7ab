// The chess criterion's exports: settings through the handles, errors as
// the host sees them, copies that own their objects, and ChessField_Find's
// preference for the main line.
#include <climits>
#include <cstring>

#include "db/exports/tests/ExportTestSupport.h"
#include "db/records/chess/TDbChessField.h"

namespace vqdb::test {
namespace {

using ChessCritExports = ExportTest;

// Type picks the class: 4 gives a game field, 0x10004 the chess criterion, and 0x10002 a criterion
// of another class for the wrong-handle checks. The caller ends each handle with
// Field_DestroyField.
TDbFieldHandle* NewField(int type) {
    char name[] = "~22";
    char subtype[] = "";
    TExportPatternEntry entry{type, name, 0, subtype, nullptr};
    return Field_CreateField(&entry);
}

// Exact masks of the board after the moves of a PGN text, on a fresh game.
void SetPosition(TDbFieldHandle* crit, const char* fen) {
    // The masks are written in place through this pointer, so the criterion changes without a
    // setter call.
    int* masks = ChessFieldCrit_GetNormalPos(crit);
    // Squares are numbered with the rank in the high four bits and the file in the low ones, so
    // the first FEN rank starts at 0x70. After its eight files sq is 0x78, and the slash turns
    // that into 0x60, the next rank down.
    int sq = 0x70;
    // Parsing stops at the first space, so the side to move in the text has no effect on the
    // masks.
    for (const char* p = fen; *p && *p != ' '; ++p) {
        if (*p == '/') {
            sq = (sq & 0x70) - 0x10;
        } else if (*p >= '1' && *p <= '8') {
            // An empty square gets a mask of its own, 32768; a digit such as 4 writes it to four
            // squares in turn.
            for (int i = 0; i < *p - '0'; ++i) masks[sq++] = 32768;
        } else {
            const char* letters = "pnbrqk";
            // Setting bit 32 lowers the letter, so both colours share types 1 (pawn) to 6 (king).
            // Case then picks the colour's bits: p gives 64 >> 1 = 32, P gives 16384 >> 1 = 8192,
            // K gives 256. Other letters must not occur, as the strchr result is used unchecked.
            const int type = static_cast<int>(std::strchr(letters, *p | 32) - letters) + 1;
            masks[sq++] = *p >= 'a' ? 64 >> type : 16384 >> type;
        }
    }
}

TEST_F(ChessCritExports, SettingsErrorsAndPackedForms) {
    TDbFieldHandle* crit = NewField(0x10004);
    ASSERT_NE(crit, nullptr) << LastError();
    // Six values go in and five come out, in another arrangement: the two ones are read back first
    // and second, ahead of the zero.
    ChessFieldCrit_SetRestInfo(crit, 1, 0, 0, 1, 3, 0);
    int v[5] = {};
    ChessFieldCrit_GetRestInfo(crit, &v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ((std::vector<int>(v, v + 5)), (std::vector<int>{1, 1, 0, 3, 0}));

    ChessFieldCrit_SetLength(crit, 2);
    ChessFieldCrit_SetPair(crit, 1, 60, 20);
    int upper = 0, lower = 0;
    ChessFieldCrit_GetPair(crit, 1, &upper, &lower);
    EXPECT_EQ(upper, 60);
    EXPECT_EQ(lower, 20);
    // With length 2 the valid indexes are 0 and 1, so 2 is the first one refused.
    ChessFieldCrit_SetPair(crit, 2, 1, 1);
    EXPECT_EQ(LastError(), "Error # 12\nRAM: Array bounds violation");
    ChessFieldCrit_SetLength(crit, -1);
    EXPECT_EQ(LastError(), "Error # 14\nRAM: Size less than zero");
    EXPECT_EQ(ChessFieldCrit_GetLength(crit), 2);
    ChessFieldCrit_SetNVariations(crit, 3);
    // Flags are normalised, so 5 and 7 both read back as 1, while the variation count keeps its 3.
    ChessFieldCrit_SetStartPos(crit, 5);
    ChessFieldCrit_SetAnyCom(crit, 7);
    EXPECT_EQ(ChessFieldCrit_GetNVariations(crit), 3);
    EXPECT_EQ(ChessFieldCrit_GetStartPos(crit), 1);
    EXPECT_EQ(ChessFieldCrit_GetAnyCom(crit), 1);
    EXPECT_NE(ChessFieldCrit_GetMaterial(crit, 3), nullptr);
    EXPECT_EQ(ChessFieldCrit_GetMaterial(crit, 4), nullptr);
    EXPECT_EQ(LastError(), "Error # 12\nRAM: Array bounds violation");
    EXPECT_NE(ChessFieldCrit_GetAdvancedPos(crit), nullptr);

    // The leading 0x14, read as a little-endian integer, is 20, the size of the whole array.
    const unsigned char events[] = {0x14, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x25, 0, 0x10, 0, 0};
    EXPECT_EQ(ChessFieldCrit_GetEventList(crit), nullptr);
    ChessFieldCrit_SetEventList(crit, events, 0);
    ASSERT_NE(ChessFieldCrit_GetEventList(crit), nullptr);
    EXPECT_EQ(std::memcmp(ChessFieldCrit_GetEventList(crit), events, sizeof events), 0);
    const int difference[10] = {1, INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1, 0, 0, 0, 0};
    ChessFieldCrit_SetMatDiff(crit, difference);
    ChessFieldCrit_SetMirrors(crit, 3);
    // A null buffer asks for the size, returned negated: -1612 here. Packing into a buffer that
    // large returns the same number as a positive.
    const int size = FieldCrit_Pack(crit, nullptr, 0);
    EXPECT_EQ(size, -(52 + 512 + 960 + 4 + 16 + 4 + 20 + 40 + 4));
    std::vector<unsigned char> packed(static_cast<std::size_t>(-size));
    EXPECT_EQ(FieldCrit_Pack(crit, packed.data(), -size), -size);

    // Unpacked into another criterion, then packed again: the same bytes.
    TDbFieldHandle* other = NewField(0x10004);
    FieldCrit_UnPack(other, packed.data(), -size);
    std::vector<unsigned char> again(packed.size());
    EXPECT_EQ(FieldCrit_Pack(other, again.data(), -size), -size);
    EXPECT_EQ(again, packed);
    // A damaged form is refused and changes nothing.
    FieldCrit_UnPack(other, packed.data(), 60);
    // Only 60 of the 1612 bytes were offered. Packing again afterwards shows that the refused form
    // left no partial settings behind.
    EXPECT_EQ(LastError(), "Error # 12\nRAM: Array bounds violation");
    EXPECT_EQ(FieldCrit_Pack(other, again.data(), -size), -size);
    EXPECT_EQ(again, packed);

    // A handle of another field class is a wrong handle.
    TDbFieldHandle* integer = NewField(0x10002);
    EXPECT_EQ(ChessFieldCrit_GetLength(integer), 0);
    // The error's third line names the export that was called, so each wrong-handle check expects
    // a different text.
    EXPECT_EQ(LastError(), "Error # 7\nRAM: Illegal pointer\nChessFieldCrit_GetLength");
    ChessFieldCrit_Copy(integer, crit);
    EXPECT_EQ(LastError(), "Error # 7\nRAM: Illegal pointer\nChessFieldCrit_Copy");
    for (TDbFieldHandle* f : {crit, other, integer}) Field_DestroyField(f);
}

TEST_F(ChessCritExports, CopiesOutliveTheirSources) {
    TDbFieldHandle* source = NewField(0x10004);
    const int difference[10] = {-1, INT_MIN, INT_MIN, INT_MIN, INT_MIN, -1, 0, 0, 0, 0};
    ChessFieldCrit_SetMatDiff(source, difference);
    ChessFieldCrit_SetMirrors(source, 2);
    ChessFieldCrit_SetRestInfo(source, 0, 0, 0, 0, 3, 0);
    TDbFieldHandle* copy = NewField(0x10004);
    ChessFieldCrit_Copy(source, copy);
    const int size = -FieldCrit_Pack(copy, nullptr, 0);
    std::vector<unsigned char> before(static_cast<std::size_t>(size));
    FieldCrit_Pack(copy, before.data(), size);
    // Destroying the source before the search makes the test depend on the copy owning its
    // objects; shared ones would be gone by now.
    Field_DestroyField(source);

    // 1.e4 d5 2.exd5 Qxd5: Black is a pawn down after 2.exd5, and in the
    // colour-swapped variant White is; the copy still tests.
    TDbFieldHandle* game = NewField(4);
    const char pgn[] = "1. e4 d5 2. exd5 Qxd5";
    // The length leaves out the terminating null. Reading and then GameFinish come before any
    // search, here and in the next test.
    GameReadPgn(ChessField_GetBody(game), pgn, sizeof pgn - 1);
    GameFinish(ChessField_GetBody(game));
    int first = 0;
    EXPECT_EQ(ChessField_Find(game, copy, &first), 1) << LastError();
    EXPECT_EQ(first, 4);
    std::vector<unsigned char> after(before.size());
    FieldCrit_Pack(copy, after.data(), size);
    // Searching must not alter the criterion, so its packed bytes are compared with those taken
    // before the source was destroyed.
    EXPECT_EQ(after, before);
    Field_DestroyField(copy);
    Field_DestroyField(game);
}

TEST_F(ChessCritExports, FindPrefersTheMainLineAndRestoresTheFlag) {
    TDbFieldHandle* crit = NewField(0x10004);
    // The first game reaches this placement twice: in the variation after 1. e4 e5, and in the
    // main line after 2. e4. The later main-line hit, 8, must win over the variation's 4. The next
    // two games reach it only in the variation and fall back to 4.
    SetPosition(crit, "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w");
    ChessFieldCrit_SetRestInfo(crit, 1, 0, 0, 0, 3, 1);
    const struct {
        const char* pgn;
        int found, first;
    } cases[] = {
        {"1. e3 (1. e4 e5) 1... e5 2. e4", 1, 8},
        {"1. e3 (1. e4 e5) 1... e5", 1, 4},
        {"1. d4 (1. e4 e5) 1... d5", 1, 4},
        {"1. d4 d5", 0, -7},
    };
    // One criterion serves all four games, so a setting left changed by one search would carry
    // over into the next.
    for (const auto& c : cases) {
        TDbFieldHandle* game = NewField(4);
        GameReadPgn(ChessField_GetBody(game), c.pgn, static_cast<std::uint32_t>(std::strlen(c.pgn)));
        GameFinish(ChessField_GetBody(game));
        // The last game has no match, and -7 surviving there shows that a failed search leaves the
        // output untouched.
        int first = -7;
        EXPECT_EQ(ChessField_Find(game, crit, &first), c.found) << c.pgn;
        EXPECT_EQ(first, c.first) << c.pgn;
        int v[5] = {};
        ChessFieldCrit_GetRestInfo(crit, &v[0], &v[1], &v[2], &v[3], &v[4]);
        EXPECT_EQ(v[4], 1) << "the flag is restored";
        Field_DestroyField(game);
    }
    Field_DestroyField(crit);
}

}  // namespace
}  // namespace vqdb::test

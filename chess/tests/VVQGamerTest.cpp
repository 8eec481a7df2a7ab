// The display game: move texts in every style, language and sign setting,
// and game-list rows filled from game records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/NotationSettings.h"
#include "chess/VVQGamer.h"
#include "testing/UciMoves.h"

namespace vqchess {
namespace {

using test::UciMove;

// Plays moves on positions given as FEN and compares the texts the game produces under each
// notation style, sign set and piece language, then checks which game records a list row refuses.
// The notation settings are shared state, while a game works from its own loaded copy. Tests
// therefore change the settings before they create a game, or call LoadNotationSettings on an
// existing one. The fixture resets the settings around each test.
class VVQGamerTest : public ::testing::Test {
protected:
    void SetUp() override { ResetNotationSettings(); }
    void TearDown() override { ResetNotationSettings(); }
};

const std::string kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The move as the game records it: played on the position with its
// notation and check bits.
TMoveCode Played(VVQGamer& g, const std::string& fen, const std::string& uci) {
    // One game is reused for several positions, so the old moves go before the new FEN is set.
    g.Clear();
    g.SetFEN(fen);
    g.AddMove(UciMove(g, uci), true);
    // The added move is now the current one, which is why MoveText and CurrentMoveText can be
    // compared later.
    return g.GetCurrentMove();
}

TEST_F(VVQGamerTest, MoveTexts) {
    struct Case {
        const char* Name;
        std::string Fen;
        const char* Move;
        int Style;
        const char* Capture;
        const char* Text;
    };
    // Only one pawn capture from the e-file to the d-file exists here, so the short style can
    // write "ed". In twoWays a second one exists and the target rank is added: "ed5".
    const std::string pawnTakes = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
    const std::string twoWays = "4k3/8/8/3p4/4P3/3p4/4P3/4K3 w - - 0 1";  // e4xd5 or e2xd3
    // The new queen on b8 attacks the king on e8 along the rank and earns a check sign; a new
    // knight there does not.
    const std::string promotion = "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
    const std::string castling = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    // Knights on b1 and f1 both reach d2, so the text must name the file: "Nbd2".
    const std::string knights = "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1";
    const std::string mate = "k7/3N4/1K6/3N4/8/8/8/8 w - - 0 1";
    // Style numbers are 0 short, 1 USCF, 2 long and 3 simple. With an empty capture sign the long
    // and simple styles fall back to the hyphen of a quiet move, while USCF just joins the
    // squares: "ed5". The simple style has no piece letter.
    const Case cases[] = {
        {"pawn capture, short", pawnTakes, "e4d5", 0, "x", "ed"},
        {"pawn capture, USCF", pawnTakes, "e4d5", 1, "x", "exd5"},
        {"pawn capture, long", pawnTakes, "e4d5", 2, "x", "e4xd5"},
        {"pawn capture, simple", pawnTakes, "e4d5", 3, "x", "e4xd5"},
        {"pawn capture, USCF, no sign", pawnTakes, "e4d5", 1, "", "ed5"},
        {"pawn capture, long, no sign", pawnTakes, "e4d5", 2, "", "e4-d5"},
        {"pawn capture, simple, no sign", pawnTakes, "e4d5", 3, "", "e4-d5"},
        {"pawn capture with a rival, short", twoWays, "e4d5", 0, "x", "ed5"},
        {"pawn push", kInitial, "e2e4", 0, "x", "e4"},
        {"pawn push, long", kInitial, "e2e4", 2, "x", "e2-e4"},
        {"knight, short", kInitial, "g1f3", 0, "x", "Nf3"},
        {"knight, long", kInitial, "g1f3", 2, "x", "Ng1-f3"},
        {"knight, simple", kInitial, "g1f3", 3, "x", "g1-f3"},
        {"knight with its file", knights, "b1d2", 1, "x", "Nbd2"},
        {"promotion with check, short", promotion, "b7b8q", 0, "x", "b8Q+"},
        {"promotion with check, USCF", promotion, "b7b8q", 1, "x", "b8=Q+"},
        {"promotion, long", promotion, "b7b8n", 2, "x", "b7-b8N"},
        {"king side castling", castling, "e1g1", 2, "x", "O-O"},
        {"queen side castling", castling, "e1c1", 0, "x", "O-O-O"},
        {"rook takes", castling, "a1a8", 1, ":", "R:a8+"},
        {"mate", mate, "d5c7", 1, "x", "Nc7#"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetNotationStyle(static_cast<std::uint8_t>(c.Style)));
        ASSERT_TRUE(SetPieceLanguage(2));
        SetNotationSigns("+", "#", c.Capture);
        // Created after the settings, so that it starts with them.
        VVQGamer g;
        const TMoveCode move = Played(g, c.Fen, c.Move);
        // Without this the text would carry the switch bytes that the next test expects.
        g.SetCompact(true);
        EXPECT_EQ(g.MoveText(move), c.Text) << c.Name;
        EXPECT_EQ(g.CurrentMoveText(), c.Text) << c.Name;
    }
}

TEST_F(VVQGamerTest, MarkupSuffixesLanguagesAndNullMoves) {
    ASSERT_TRUE(SetPieceLanguage(3));
    SetNotationSigns("", "#", "x");
    VVQGamer g;
    EXPECT_EQ(g.NotationStyle(), 1);
    EXPECT_EQ(g.Language(), 3);
    const TMoveCode knight = Played(g, kInitial, "g1f3");
    // A pair of switch bytes stands on each side of the piece letter. The literal is split because
    // "f3" would otherwise be read as more digits of the hex escape.
    EXPECT_EQ(g.MoveText(knight),
              "\x01\x01S\x01\x01"
              "f3");
    const TMoveCode pawn = Played(g, kInitial, "e2e4");
    // A pawn move has no letter, so only one pair remains.
    EXPECT_EQ(g.MoveText(pawn),
              "\x01\x01"
              "e4");
    g.SetCompact(true);
    EXPECT_EQ(g.MoveText(knight), "Sf3");

    const TMoveCode check = Played(g, "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8");
    EXPECT_EQ(g.MoveText(check), "Ta8");  // no check sign set
    EXPECT_EQ(g.MoveTextWithSuffixes(check, "ch", "mate"), "Ta8ch");
    // A mating move takes the mate suffix in place of the check suffix.
    EXPECT_EQ(g.MoveTextWithSuffixes(Played(g, "k7/3N4/1K6/3N4/8/8/8/8 w - - 0 1", "d5c7"), "+", "mate"),
              "Sc7mate");

    EXPECT_EQ(g.MoveText(NullMove), "...");
    g.SetNullMoveDots(false);
    EXPECT_EQ(g.MoveText(NullMove), "");

    // Language 0 has no letters; the letters of the current language.
    ASSERT_TRUE(SetPieceLanguage(0));
    // The game still holds language 3 until it loads the settings again.
    g.LoadNotationSettings();
    EXPECT_EQ(g.MoveText(knight), "f3");
    ASSERT_TRUE(SetPieceLanguage(8));
    // Reads the current language directly, with no game to reload. A letter may be longer than one
    // character, and 7 is no piece type.
    EXPECT_EQ(CurrentLanguageLetter(ptKnight), "KT");
    EXPECT_EQ(CurrentLanguageLetter(ptPawn), "P");
    EXPECT_EQ(CurrentLanguageLetter(7), "");

    // The two flags are opposites: setting either one clears the other.
    EXPECT_TRUE(g.OtherStyleFlag());
    EXPECT_FALSE(g.StyleFlag());
    g.SetStyleFlag(true);
    EXPECT_TRUE(g.StyleFlag());
    EXPECT_FALSE(g.OtherStyleFlag());
    g.SetOtherStyleFlag(true);
    EXPECT_FALSE(g.StyleFlag());
    EXPECT_FALSE(g.StartSelected());
    g.SetStartSelected(true);
    EXPECT_TRUE(g.StartSelected());
}

TEST_F(VVQGamerTest, RefusedGameRecords) {
    TGameListRow row;
    // A record whose counts do not fit its parts.
    VVQGamer source;
    source.AddMove(UciMove(source, "e2e4"), true);
    source.AddMove(UciMove(source, "e7e5"), true);
    TGameData good;
    source.GetGameData(good);
    ASSERT_TRUE(BuildGameListRow(good, {}, row));
    // Two half-moves make one full move.
    EXPECT_EQ(row.FullMoves, 1);
    struct Case {
        const char* Name;
        std::int32_t LastIndex;
        std::int32_t AnnotationLength;
    };
    // Each case upsets one count: first the index varies with the length at 1, then the length
    // with the index at 3.
    const Case cases[] = {
        {"last index on a move", 2, 1}, {"last index negative", -5, 1},        {"last index 0", 0, 1},
        {"annotation length 0", 3, 0},  {"annotation length negative", 3, -1},
    };
    for (const Case& c : cases) {
        TGameData bad = good;
        bad.LastIndex = c.LastIndex;
        bad.AnnotationLength = c.AnnotationLength;
        // Old text shows that a refused record also empties the row's moves.
        row.Moves = "stale";
        EXPECT_FALSE(BuildGameListRow(bad, {}, row)) << c.Name;
        EXPECT_TRUE(row.Moves.empty()) << c.Name;
    }
}

}  // namespace
}  // namespace vqchess

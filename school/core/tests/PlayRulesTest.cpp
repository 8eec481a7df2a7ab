// The play window's rules without a window: the records each level sends,
// the variation text, the score text; and the played game as PGN (tags,
// players, result, English letters, appending), read back by pgn-extract.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <sstream>

#include "base/EInOutError.h"
#include "chess/NotationSettings.h"
#include "chess/TNotaEval.h"
#include "chess/VVQGamer.h"
#include "school/core/PlayRules.h"
#include "school/core/PlayedGamePgn.h"
#include "testing/RequireTool.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace vqschool {
namespace {

TEST(PlayLevels, RecordsOfEachChoice) {
    // The record that goes out ahead of the chosen one for index 2 and above.
    const TEngineTimeControl depth100{2, 1, {0, 0}, 100, 0};
    const struct {
        int index;
        TEngineTimeControl record;
    } cases[] = {
        {0, {2, 1, {0, 0}, 1, 0}},      {1, {2, 1, {0, 0}, 2, 0}},      {2, {0, 1, {0, 0}, 600, 60}},
        {3, {0, 1, {0, 0}, 180, 40}},   {4, {0, 1, {0, 0}, 300, 60}},   {5, {0, 1, {0, 0}, 600, 40}},
        {6, {0, 1, {0, 0}, 600, 60}},   {7, {0, 1, {0, 0}, 1500, 40}},  {8, {0, 1, {0, 0}, 1500, 60}},
        {9, {0, 1, {0, 0}, 3600, 40}},  {10, {0, 1, {0, 0}, 3600, 60}}, {11, {0, 1, {0, 0}, 5400, 40}},
        {12, {0, 1, {0, 0}, 5400, 60}}, {13, {0, 1, {0, 0}, 7200, 40}}, {14, {0, 1, {0, 0}, 7200, 60}},
        {15, {0, 1, {0, 0}, 9000, 40}},
    };
    // Adding a level without a row here stops the build instead of leaving the level untested.
    static_assert(std::size(cases) == kPlayLevelCount);
    for (const auto& c : cases) {
        const std::vector<TEngineTimeControl> sent = PlayLevelRecords(c.index);
        // Indices 0 and 1 send their own record alone. From 2 on two records go out and their
        // order counts: index 3 sends the one ending in 100, 0 first, then the one ending in 180,
        // 40.
        const std::vector<TEngineTimeControl> expected =
            c.index < 2 ? std::vector{c.record} : std::vector{depth100, c.record};
        EXPECT_EQ(sent, expected) << "index " << c.index;
    }
    // An index off either end gives an empty list. The valid range is 0 to kPlayLevelCount - 1, so
    // the count itself is the first one too high.
    EXPECT_TRUE(PlayLevelRecords(-1).empty());
    EXPECT_TRUE(PlayLevelRecords(kPlayLevelCount).empty());
}

// The number stands before each white move, and a line that begins with Black gets "..." after its
// first number. Each move is followed by one blank and each later number is preceded by another,
// hence the two blanks in "1. e4 e5  2. Nf3 Nc6 ". Extra blanks in the input vanish, and empty
// input still gives the number.
TEST(PlayVariation, NumberedByTheRule) {
    const struct {
        const char* moves;
        int number;
        bool white;
        const char* expected;
    } cases[] = {
        {"Nf6", 7, false, "7. ... Nf6 "},
        {"e4 e5 Nf3 Nc6", 1, true, "1. e4 e5  2. Nf3 Nc6 "},
        {"e5 Nf3 Nc6", 1, false, "1. ... e5  2. Nf3 Nc6 "},
        {"e4 e5 Nf3", 12, true, "12. e4 e5  13. Nf3 "},
        {"  e4   e5 ", 3, true, "3. e4 e5 "},
        {"", 4, true, "4. "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVariation(c.moves, c.number, c.white), c.expected) << c.moves << " " << c.number;
}

TEST(PlayScore, SignOrNumber) {
    // Signs are the figurine font's evaluation glyphs.
    const struct {
        // The score counts hundredths, so 150 reads "1.50", and -5 keeps its minus sign as
        // "-0.05". The black flag swaps sides for the signs only: 150 gives a different glyph for
        // Black, but still "1.50" as a number.
        int score;
        bool black;
        bool signs;
        const char* expected;
    } cases[] = {
        {150, false, true, "\xB1"}, {150, true, true, "\xB5"},    {-150, false, true, "\xB5"},
        {-150, true, true, "\xB1"}, {-40, false, true, "\xB3"},   {-40, true, true, "\xB2"},
        {0, true, true, "="},       {30000, false, true, "\x9D"}, {30000, true, true, "\xB0"},
        {150, true, false, "1.50"}, {-5, false, false, "-0.05"},  {-150, true, false, "-1.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayScoreText(c.score, c.black, c.signs), c.expected) << c.score << c.black << c.signs;
    // Minutes and seconds are padded to two digits, hours are not.
    EXPECT_EQ(ClockText(0, 0, 0), "0:00:00");
    EXPECT_EQ(ClockText(1, 2, 3), "1:02:03");
}

// The pupil has White exactly when one of the two flags is set: whoever moves first takes the side
// that starts. With WhiteStarts and EngineFirst both true, the engine opens as White and Anna is
// Black.
TEST(PlayedGame, PlayersBySideAndWhoBegan) {
    const struct {
        bool whiteStarts, engineFirst;
        const char *white, *black;
    } cases[] = {
        {true, false, "Anna", "Computer"},
        {false, false, "Computer", "Anna"},
        {true, true, "Computer", "Anna"},
        {false, true, "Anna", "Computer"},
    };
    for (const auto& c : cases) {
        TPlayedGameInfo info;
        info.Pupil = "Anna";
        info.WhiteStarts = c.whiteStarts;
        info.EngineFirst = c.engineFirst;
        const auto [white, black] = PlayedGamePlayers(info);
        EXPECT_EQ(white, c.white) << c.whiteStarts << c.engineFirst;
        EXPECT_EQ(black, c.black) << c.whiteStarts << c.engineFirst;
    }
}

// The position has to be set before the moves are parsed, since they are read from it. An empty
// fen keeps the start position of the new game.
void LoadGame(vqchess::VVQGamer& game, const std::string& fen, const std::string& moves) {
    if (!fen.empty()) game.SetFEN(fen);
    game.ParseMovesText(moves);
}

// The result comes from the last position alone. After f3 e5 g4 Qh4 White is mated, so "0-1"; Qb6
// leaves the king on a8 unattacked without a move, so a draw; with the queen on b5 that king can
// still go to a7, so "*". Two bare kings are a draw as well.
TEST(PlayedGame, ResultOfTheLastPosition) {
    const struct {
        const char* name;
        const char* fen;
        const char* moves;
        const char* result;
    } cases[] = {
        {"white mates", "", "f3 e5 g4 Qh4", "0-1"},
        {"black mated by white", "", "e4 e5 Bc4 Nc6 Qh5 Nf6 Qxf7", "1-0"},
        {"mate by a protected queen", "7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", "Qg7", "1-0"},
        {"no end", "k7/8/8/1Q6/8/8/8/6K1 w - - 0 1", "Kg2", "*"},
        {"stalemate", "k7/8/8/8/8/8/1Q6/6K1 w - - 0 1", "Qb6", "1/2-1/2"},
        {"bare kings", "8/8/8/3k4/8/8/3q4/3K4 w - - 0 1", "Kxd2", "1/2-1/2"},
        {"running", "", "e4 e5", "*"},
        {"empty", "", "", "*"},
    };
    for (const auto& c : cases) {
        vqchess::VVQGamer game;
        LoadGame(game, c.fen, c.moves);
        EXPECT_EQ(PlayedGameResult(game), c.result) << c.name;
    }
}

TEST(PlayedGame, TagsLettersAndCursor) {
    // The setting outlives this test, which is why it is reset at the end.
    vqchess::SetPieceLanguage(3);  // German letters in force
    vqchess::ApplyPieceLanguage();
    vqchess::VVQGamer game;
    LoadGame(game, "", "e4 e5 Nf3 Nc6");
    ASSERT_EQ(game.LastPly(), 4);
    // Puts the cursor in the middle of the game, so an export that wrote only from or up to the
    // cursor would lose moves.
    game.GoToPly(1, true);
    TPlayedGameInfo info;
    // The name holds quotes and ends in a backslash. In a PGN tag both need a backslash before
    // them; left bare, the last one would escape the closing quote.
    info.Pupil = "An \"na\" \\";
    info.Remark = "Mate in 2";
    const std::string text = PlayedGamePgn(game, info);
    // No date was set in the info, so the tag carries the unknown date.
    EXPECT_TRUE(text.starts_with("[Event \"?\"]\r\n[Site \"?\"]\r\n[Date \"????.??.??\"]\r\n")) << text;
    // One long search string, so the order of these tags and their line ends are checked together
    // with the values.
    EXPECT_NE(text.find("[Round \"?\"]\r\n[White \"An \\\"na\\\" \\\\\"]\r\n[Black \"Computer\"]\r\n"
                        "[Result \"*\"]\r\n[Remark \"Mate in 2\"]\r\n"),
              std::string::npos)
        << text;
    // The knight must be written N although the German letter S is in force.
    EXPECT_NE(text.find("Nf3"), std::string::npos) << text;
    EXPECT_EQ(text.find("Sf3"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("Nc6 *\r\n")) << text;
    // The export needs English letters for a while, but must leave the chosen language as it was,
    // both in the global setting and in the game's own letters. The cursor is not put back: it
    // goes from ply 1 to the last ply, 4.
    EXPECT_EQ(vqchess::GetPieceLanguage(), 3);
    EXPECT_EQ(game.CurrentPly(), 4);
    EXPECT_EQ(game.PieceLetters().Letter(vqchess::ptKnight), "S");
    vqchess::ResetNotationSettings();
}

// The Date tag: the day the game was played, or the unknown date.
TEST(PlayedGame, DateTagIsTheGamesDay) {
    vqchess::VVQGamer game;
    LoadGame(game, "", "e4 e5");
    const struct {
        const char* date;
        const char* tag;
    } cases[] = {{"2026.12.16", "[Date \"2026.12.16\"]\r\n"}, {"", "[Date \"????.??.??\"]\r\n"}};
    // The same game is exported for both rows; only the date in the info differs.
    for (const auto& c : cases) {
        TPlayedGameInfo info;
        info.Pupil = "Anna";
        info.Date = c.date;
        const std::string text = PlayedGamePgn(game, info);
        EXPECT_NE(text.find(c.tag), std::string::npos) << text;
    }
}

// The FEN tag must hold the position before the first move, not the one reached after Kd7 e4, and
// it goes with a SetUp tag of 1.
TEST(PlayedGame, SetUpStartCarriesItsFen) {
    vqchess::VVQGamer game;
    LoadGame(game, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 30", "Kd7 e4");
    // The two flags differ, which puts the pupil on White even though Black moves first here.
    const std::string text = PlayedGamePgn(game, TPlayedGameInfo{"Anna", "", false, true, ""});
    EXPECT_NE(text.find("[SetUp \"1\"]"), std::string::npos) << text;
    EXPECT_NE(text.find("[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 30\"]"), std::string::npos) << text;
    EXPECT_NE(text.find("[White \"Anna\"]\r\n[Black \"Computer\"]"), std::string::npos) << text;
}

TEST(PlayedGame, AppendKeepsGamesApartAndTheOldFileOnFailure) {
    vqtesting::TempFolder dir;
    const std::string path = dir / "games.pgn";
    AppendPgnGame(path, "[White \"A\"]\r\n\r\n1. e4 *\r\n");
    AppendPgnGame(path, "[White \"B\"]\r\n\r\n1. d4 *\r\n");
    // Binary mode keeps the carriage returns as they are stored, so the comparison covers the line
    // ends.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    // The first append creates the file with nothing in front. The second puts two empty lines
    // between the old text and the new game.
    EXPECT_EQ(all.str(), "[White \"A\"]\r\n\r\n1. e4 *\r\n\r\n\r\n[White \"B\"]\r\n\r\n1. d4 *\r\n");
    // A folder that cannot be written: the error, and the file as it was.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    // Root ignores permission bits, so the failure could not be provoked there. The file itself
    // stays writable in a read-only folder; the expected error therefore depends on the append
    // needing to create something in the folder.
    if (::geteuid() != 0) {
        EXPECT_THROW(AppendPgnGame(path, "[White \"C\"]\r\n"), vqbase::EInOutError);
        std::ifstream again(path, std::ios::binary);
        std::stringstream kept;
        kept << again.rdbuf();
        EXPECT_EQ(kept.str(), all.str());
    }
    ::chmod(dir.Path().c_str(), 0700);
    // The folder is writable again, so this error comes from the target being a folder and not a
    // file.
    EXPECT_THROW(AppendPgnGame(dir.Path(), "x"), vqbase::EInOutError);
}

TEST(PlayedGame, PgnExtractReadsTheGamesWithTheirMoves) {
    if (!vqtesting::RequireTool("/usr/games/pgn-extract")) return;
    vqtesting::TempFolder dir;
    const std::string path = dir / "played.pgn";
    // Both games go into one file, so the reader also has to find the border between them. The
    // second starts from a set-up position with Black to move at move 30.
    const struct {
        const char* fen;
        const char* moves;
        const char* result;
    } games[] = {
        {"", "e4 e5 Bc4 Nc6 Qh5 Nf6 Qxf7", "1-0"},
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 30", "Kd7 e4 Ke6", "*"},
    };
    for (const auto& g : games) {
        vqchess::VVQGamer game;
        LoadGame(game, g.fen, g.moves);
        AppendPgnGame(path, PlayedGamePgn(game, TPlayedGameInfo{"Anna", "x", true, false, ""}));
    }
    // With -Wuci the tool prints moves as from and to squares, so Qxf7 appears as h5f7. Matching
    // those shows that the moves were understood and not just copied.
    int rc = 0;
    const std::string out =
        vqtesting::Capture({"/usr/games/pgn-extract", "-s", "--nocomments", "-Wuci", path}, &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("e2e4 e7e5 f1c4 b8c6 d1h5 g8f6 h5f7"), std::string::npos) << out;
    // These moves are legal only from the set-up position, so finding them shows that the FEN tag
    // was read.
    EXPECT_NE(out.find("e8d7 e2e4 d7e6"), std::string::npos) << out;
    EXPECT_NE(out.find("[Result \"1-0\"]"), std::string::npos) << out;
}

}  // namespace
}  // namespace vqschool

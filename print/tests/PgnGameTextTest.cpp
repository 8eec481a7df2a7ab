// Splitting a PGN file into games, tag values and printable names.
#include <gtest/gtest.h>

#include "print/PgnGameText.h"

namespace vqprint {
namespace {

TEST(PgnGameText, GamesSplitOutsideComments) {
    struct TCase {
        const char* What;
        const char* Pgn;
        std::vector<std::string> Whites;  // one per game
        std::vector<int> Lines;           // where each game starts
    };
    const TCase cases[] = {
        {"a comment line opening with a bracket",
         "[White \"A\"]\n\n1. e4 {wraps\n[%eval 0.3] here} e5 *\n\n[White \"B\"]\n\n1. d4 *\n",
         {"A", "B"},
         {1, 6}},
        {"a result ends a game without tags after it", "1. e4 e5 1-0\n1. d4 d5 0-1\n", {"", ""}, {1, 2}},
        {"tags after moves without a result",
         "[White \"A\"]\n1. e4 e5\n[White \"B\"]\n1. c4 *\n",
         {"A", "B"},
         {1, 3}},
        {"a rest-of-line comment and an escape line",
         "[White \"A\"]\n1. e4 ; [White \"X\"] 1-0\n%[White \"Y\"]\ne5 *\n",
         {"A"},
         {1}},
        {"a comment between games is no game", "{About this file}\n\n[White \"A\"]\n1. e4 *\n", {"A"}, {3}},
        {"blanks only", " \n\n\t\n", {}, {}},
        {"results inside comments and variations",
         "[White \"A\"]\n1. e4 {1-0 soon} (1. d4 *) e5 *\n",
         {"A"},
         {1}},
    };
    for (const TCase& c : cases) {
        const std::vector<TPgnGameText> games = SplitPgnGames(c.Pgn);
        ASSERT_EQ(games.size(), c.Whites.size()) << c.What;
        for (std::size_t i = 0; i < games.size(); ++i) {
            EXPECT_EQ(games[i].Tag("White"), c.Whites[i]) << c.What;
            EXPECT_EQ(games[i].FirstLine, c.Lines[i]) << c.What;
            EXPECT_FALSE(games[i].Unterminated) << c.What;
        }
    }
    // Each game's text is the file's, whole.
    const std::vector<TPgnGameText> two = SplitPgnGames(cases[0].Pgn);
    EXPECT_EQ(two[0].Text, "[White \"A\"]\n\n1. e4 {wraps\n[%eval 0.3] here} e5 *");
    EXPECT_EQ(two[1].Text, "[White \"B\"]\n\n1. d4 *");
}

TEST(PgnGameText, OpenCommentsAndTagsAreFlagged) {
    for (const char* pgn : {"[White \"A\"]\n1. e4 {no end\n", "[White \"A\"]\n[Black \"B"}) {
        const std::vector<TPgnGameText> games = SplitPgnGames(pgn);
        ASSERT_EQ(games.size(), 1u) << pgn;
        EXPECT_TRUE(games[0].Unterminated) << pgn;
    }
}

TEST(PgnGameText, TagValuesAndTitleLines) {
    const std::vector<TPgnGameText> games = SplitPgnGames(
        "[Event \"Open\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"-\"]\n"
        "[White \"Quote \\\"Q\\\" \\\\ Smith\"]\n[Black \"?\"]\n[Result \"1-0\"]\n1. e4 1-0\n");
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].Tag("White"), "Quote \"Q\" \\ Smith");
    EXPECT_EQ(games[0].Tag("Black"), "");
    EXPECT_EQ(GameTitleLine(games[0]), "Quote \"Q\" \\ Smith - ?, Open  1-0");
}

TEST(PgnGameText, NamesInTheWindows1251CodePage) {
    struct TCase {
        std::string In, Out;
    };
    const TCase cases[] = {
        {"Smith, John", "Smith, John"},
        {"Иванов", "\xC8\xE2\xE0\xED\xEE\xE2"},  // UTF-8 Cyrillic
        {"\xC8\xE2\xE0\xED\xEE\xE2, \xCF\xB8\xF2\xF0", "\xC8\xE2\xE0\xED\xEE\xE2, \xCF\xB8\xF2\xF0"},  // 1251
        {"M\xFCller, J\xFCrgen", "Muller, Jurgen"},  // Latin-1
        {"Pérez, José", "Perez, Jose"},              // UTF-8 accents
        {"Dvořák €", "Dvorak \x88"},                 // UTF-8, the euro in 1251
        {"日本", "??"},
    };
    for (const TCase& c : cases) EXPECT_EQ(PrintableText(c.In), c.Out) << c.In;
}

}  // namespace
}  // namespace vqprint

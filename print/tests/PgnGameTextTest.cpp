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
        {"a byte-order mark before the first tags",
         "\xEF\xBB\xBF[White \"A\"]\r\n[Black \"B\"]\r\n\r\n1. e4 *\r\n\r\n[White \"C\"]\r\n\r\n1. d4 *\r\n",
         {"A", "C"},
         {1, 6}},
        {"quotes inside tag values",
         "[Event \"LA CC Handicap Tour \"C\"\"]\n[White \"\"Socrates Expert\"\"]\n\n1. f4 *\n\n"
         "[White \"say \"hi\" now\"] [Black \"B\"]\n\n1. d4 *\n",
         {"\"Socrates Expert\"", "say \"hi\" now"},
         {1, 6}},
        {"a byte-order mark before bare moves",
         "\xEF\xBB\xBF"
         "1. e4 e5 1-0\n1. d4 *\n",
         {"", ""},
         {1, 2}},
        {"a comment line before a later game without tags",
         "1. e4 *\n\n{ second }\n1. d4 *\n",
         {"", ""},
         {1, 3}},
        {"a tag on the line of the last result",
         "[White \"A\"]\n1. e4 e5 1-0 [White \"B\"]\n[Black \"C\"]\n1. d4 *\n",
         {"A", "B"},
         {1, 2}},
        {"moves without numbers after a note", "Games of the club\n\ne4 e5 *\n", {""}, {3}},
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
    const std::vector<TPgnGameText> commented = SplitPgnGames("1. e4 *\n\n{ second }\n1. d4 *\n");
    ASSERT_EQ(commented.size(), 2u);
    EXPECT_EQ(commented[1].Text, "{ second }\n1. d4 *");
    // A byte-order mark that opens the file is no text of its first game.
    const std::vector<TPgnGameText> marked = SplitPgnGames(
        "\xEF\xBB\xBF"
        "1. e4 e5 1-0\n");
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].Text, "1. e4 e5 1-0");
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
    // Every escaped byte as the PGN base reads it, a FEN's among them.
    const std::vector<TPgnGameText> escaped = SplitPgnGames("[FEN \"8/8/8/8/8/8/8/K1k\\5 w - - 0 1\"]\n*\n");
    ASSERT_EQ(escaped.size(), 1u);
    EXPECT_EQ(escaped[0].Tag("FEN"), "8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_EQ(games[0].Tag("Black"), "");
    EXPECT_EQ(GameTitleLine(games[0]), "Quote \"Q\" \\ Smith - ?, Open  1-0");
    // A damaged result prints as its letters too.
    const std::vector<TPgnGameText> damaged = SplitPgnGames("[White \"A\"]\n[Result \"1-0\x01\"]\n1. e4 *\n");
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(GameTitleLine(damaged[0]), "A - ?  1-0?");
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
        {"Dvořák €", "Dvorak EUR"},                  // UTF-8; 1251's euro prints as a chess sign
        {"日本", "??"},
    };
    for (const TCase& c : cases) EXPECT_EQ(PrintableText(c.In), c.Out) << c.In;
}

// Bytes 128-191 other than Ё and ё print as chess signs: quotes, dashes and
// the like of any code page come out in their plain forms, compound
// characters by their parts, control bytes as "?" (a tab as a blank).
TEST(PgnGameText, TextPrintsAsItsLetters) {
    struct TCase {
        const char* What;
        std::string In, Out;
    };
    const TCase cases[] = {
        {"UTF-8 quotes, dash, ellipsis", "\u201CJa\u201D \u2013 l\u2019id\u00E9e\u2026",
         "\"Ja\" - l'idee..."},
        {"UTF-8 fraction and ligature", "\u00BD-\u00BD \uFB01n", "1/2-1/2 fin"},
        {"UTF-8 double acute", "Benk\u0151 P\u00E1l", "Benko Pal"},
        {"UTF-8 Cyrillic with yo and guillemets", "\u00AB\u0401\u0436\u00BB", "\"\xA8\xE6\""},
        {"Latin-1 letters and half", "Tr\xE8s bien, \xBD point", "Tres bien, 1/2 point"},
        {"Windows quote in Latin-1",
         "l\x92id\xE9"
         "e",
         "l'idee"},
        {"1251 dash and guillemets", "\xC0 \x97 \xAB\xE4\xE0\xBB", "\xC0 - \"\xE4\xE0\""},
        {"control bytes",
         "a\x01"
         "b\tc\nd",
         "a?b c\nd"},
    };
    for (const TCase& c : cases) EXPECT_EQ(PrintableText(c.In), c.Out) << c.What;
}

// A game's comments are converted in the code page they have together, so a
// short Latin-1 comment is not taken for Windows-1251; tags, moves and the
// escapes of comments stay.
TEST(PgnGameText, CommentsOfAGameInTheirCodePage) {
    struct TCase {
        const char* What;
        std::string In, Out;
    };
    const TCase cases[] = {
        {"Latin-1 game", "[White \"M\xFCller\"]\n\n1. e4 {\xE9} e5 {Tr\xE8s bien ^125} 2. Nf3 ; caf\xE9\n*",
         "[White \"M\xFCller\"]\n\n1. e4 {e} e5 {Tres bien ^125} 2. Nf3 ; cafe\n*"},
        {"1251 game", "1. d4 {\xD5\xEE\xE4} d5 {\xE9} *", "1. d4 {\xD5\xEE\xE4} d5 {\xE9} *"},
        {"UTF-8 game", "1. d4 {\u00E9 \u2014 \u0416} d5 *", "1. d4 {e - \xC6} d5 *"},
        {"a brace in a tag is no comment", "[Event \"a{\xE9\"]\n1. d4 {\xE9t\xE9} *",
         "[Event \"a{\xE9\"]\n1. d4 {ete} *"},
        {"a comment left open", "1. d4 {caf\xE9", "1. d4 {cafe"},
        {"a brace in a later tag", "[White \"A\"]\n[Event \"a{\xE9\"]\n1. d4 {\xE9t\xE9} *",
         "[White \"A\"]\n[Event \"a{\xE9\"]\n1. d4 {ete} *"},
        {"a wide brace stays inside its comment", "1. d4 {a\uFF5Db} d5 *", "1. d4 {a?b} d5 *"},
        {"plain text", "1. e4 {Good} e5 *", "1. e4 {Good} e5 *"},
    };
    for (const TCase& c : cases) EXPECT_EQ(PrintableComments(c.In), c.Out) << c.What;
}

}  // namespace
}  // namespace vqprint

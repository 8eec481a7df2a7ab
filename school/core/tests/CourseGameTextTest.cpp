// Exercise games as text: splitting a file into games with their tags, and
// the problems a course build finds in a game's script.
#include "school/core/CourseGameText.h"

#include <gtest/gtest.h>

#include "chess/TLine.h"

using namespace vqschool;

namespace {

// Splits one text into games, reads the moves of a game into a line, and checks the script carried
// in move comments. A tag line after moves starts a new game even without a blank line between,
// and line numbers count from one in the whole text, so an error in a game can be placed in its
// file.
TEST(SplitCourseGames, TakesTheTagsAndTheMoveTextOfEachGame) {
    const auto games = SplitCourseGames(
        "1. e4 *\r\n\r\n[Event \"x\"]\r\n[Key \"a\\\"b\"]\r\n[Header \"P(10) +M \"]\r\n[FEN "
        "\"8/8/8/8/8/8/8/K6k w - - 0 "
        "1\"]\r\n\r\n1. Ka2\r\n1... Kg1 *\r\n[Key \"c\"]\n*\n");
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].Line, 1);
    EXPECT_EQ(games[0].Key, "");
    EXPECT_EQ(games[0].Moves, "1. e4 *\n\n");
    EXPECT_EQ(games[1].Line, 3);
    EXPECT_EQ(games[1].MovesLine, 8);
    EXPECT_EQ(games[1].Key, "a\"b");
    EXPECT_EQ(games[1].Header, "P(10) +M ");
    EXPECT_EQ(games[1].Fen, "8/8/8/8/8/8/8/K6k w - - 0 1");
    EXPECT_EQ(games[1].Moves, "1. Ka2\n1... Kg1 *\n");
    EXPECT_EQ(games[2].Line, 10);
    EXPECT_EQ(games[2].Key, "c");

    vqchess::TLine line;
    int at = 0;
    std::string error;
    ASSERT_TRUE(ReadCourseGame(games[1], line, at, error)) << error;
    EXPECT_EQ(line.LastPly(), 2);
    TCourseGameText bad = games[1];
    bad.Moves = "1. Ka2\n1... Kh3 *\n";
    EXPECT_FALSE(ReadCourseGame(bad, line, at, error));
    EXPECT_EQ(at, 9);
    EXPECT_NE(error.find("Kh3"), std::string::npos) << error;
}

TEST(CheckCourseGame, NamesWhatDoesNotCompileCleanly) {
    struct Case {
        const char* Moves;
        std::vector<std::string> Problems;
    } cases[] = {
        {"1. e4 {%1610} {%16A} {%16A25} {%16B} {%16I} {%17{#TASK} {%17Go.} {%17TASK#^125} *", {}},
        {"1. e4 {%17stray} *", {"ply 1: script line outside a block: \"stray\""}},
        {"1. e4 {%16x} 1... e5 {%16A2x} *",
         {"ply 1: entry \"x\" is no number", "ply 2: entry \"A2x\" is no animation time"}},
        {"1. e4 {%17{#NOPE x NOPE#^125} *", {"ply 1: unknown keyword NOPE"}},
        {"1. e4 (1. d4 {%17{#TEXT}) 1... e5 *", {"ply 1: block TEXT never closes"}},
        {"1. e4 {%17{#TEXT} 1... e5 {%17TEXT#^125} *", {}},  // a block may span plies
    };
    for (const Case& c : cases) {
        vqchess::TLine line;
        ASSERT_EQ(line.ParseMovesText(c.Moves), 0) << c.Moves;
        // Whole lists are compared, so order and number of problems count.
        EXPECT_EQ(CheckCourseGame(line), c.Problems) << c.Moves;
    }
}

}  // namespace

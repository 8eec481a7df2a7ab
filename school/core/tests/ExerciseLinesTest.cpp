// Outside check of the compiled move items: every line of the fixture games
// (each variation played out from the start) written as from-to squares with
// the promotion letter must equal what pgn-extract gives for the same games
// (data/exercise_games.uci, made by tools/fixtures/make_exercise_lines.sh).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "school/core/TExerciseCompiler.h"
#include "school/core/tests/ExerciseTestKit.h"
#include "testing/Files.h"

namespace vqschool {
namespace {

std::string DataPath(const std::string& name) {
    return vqtesting::SourcePath("school/core/tests/data/" + name);
}

// The games of a PGN file whose move texts end with "*".
std::vector<std::string> ReadGames(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> games;
    std::string game;
    for (std::string line; std::getline(in, line);) {
        game += line + "\n";
        if (!line.empty() && line[0] != '[' && line.back() == '*') {
            games.push_back(game);
            game.clear();
        }
    }
    return games;
}

std::string MoveText(const TCourseGameMove& m) {
    std::string text = test::SquareText(m.From) + test::SquareText(m.To);
    switch (m.Promotion) {
        case vqchess::PieceCode::WhiteQueen:
        case vqchess::PieceCode::BlackQueen:
            return text + "Q";
        case vqchess::PieceCode::WhiteRook:
        case vqchess::PieceCode::BlackRook:
            return text + "R";
        case vqchess::PieceCode::WhiteBishop:
        case vqchess::PieceCode::BlackBishop:
            return text + "B";
        case vqchess::PieceCode::WhiteKnight:
        case vqchess::PieceCode::BlackKnight:
            return text + "N";
        case 0:
            return text;
        default:
            return text + "?";
    }
}

// The list's line after `prefix`, then every variation's line, each followed
// at once by those of its own variations.
void Lines(const TComponentList& list, const std::string& prefix, std::vector<std::string>& out) {
    const auto items = test::Items(list);
    std::string line = prefix;
    for (const TCourseGameMove* m : items) line += (line.empty() ? "" : " ") + MoveText(*m);
    out.push_back(line);
    std::string before = prefix;
    for (const TCourseGameMove* m : items) {
        for (int v = 0; v < m->VariationCount; ++v) Lines(m->VarList[v], before, out);
        before += (before.empty() ? "" : " ") + MoveText(*m);
    }
}

TEST(ExerciseLines, MoveItemsEqualPgnExtract) {
    const std::vector<std::string> games = ReadGames(DataPath("exercise_games.pgn"));
    ASSERT_EQ(games.size(), 12u);
    std::vector<std::string> lines;
    for (const std::string& text : games) {
        vqchess::TLine game;
        ASSERT_EQ(game.ParseMovesText(text), 0) << text;
        TComponentList list;
        TExerciseCompiler().CompileExercise(game, list);
        Lines(list, "", lines);
    }
    std::ifstream in(DataPath("exercise_games.uci"));
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') expected.push_back(line);
    ASSERT_EQ(expected.size(), 28u);
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace vqschool

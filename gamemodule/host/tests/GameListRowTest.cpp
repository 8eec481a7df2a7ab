// Game-list rows filled from games of the game module.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "chess/NotationSettings.h"
#include "gamemodule/host/GameListRow.h"

namespace vqgm {
namespace {

using vqchess::TGameListRow;
using vqchess::TStartMarker;

// The usual starting position. Given in a FEN tag it still makes a set-up game, so the D flag
// expected below comes from the tags and not from an unusual board.
const std::string kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class GameListRowTest : public ::testing::Test {
protected:
    // The notation settings belong to no object, so what one test sets would reach the next
    // without a reset on both sides.
    void SetUp() override { vqchess::ResetNotationSettings(); }
    void TearDown() override { vqchess::ResetNotationSettings(); }
};

// A game of the game module, read from PGN text.
class TModuleGame {
public:
    explicit TModuleGame(const std::string& pgn) : game_(GameCreate()) {
        GameReadPgn(game_, pgn.data(), static_cast<std::uint32_t>(pgn.size()));
        GameFinish(game_);
    }
    ~TModuleGame() { GameDestroy(game_); }
    // Two owners of one handle would destroy the same game twice.
    TModuleGame(const TModuleGame&) = delete;
    TModuleGame& operator=(const TModuleGame&) = delete;
    VQGM_Game* Handle() const { return game_; }

private:
    VQGM_Game* game_;
};

TEST_F(GameListRowTest, RowsFromModuleGames) {
    ASSERT_TRUE(vqchess::SetNotationStyle(1));
    ASSERT_TRUE(vqchess::SetPieceLanguage(2));
    vqchess::SetNotationSigns("+", "#", "x");
    const TModuleGame setUp("[SetUp \"1\"]\n[FEN \"" + kInitial +
                            "\"]\n\n"
                            "1. e4 (1. d4 d5 2. c4) (1. c4 e5) e5 {good} 2. Nf3 Nc6 3. Bb5 *");
    const TModuleGame plain("1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 *");
    const TModuleGame heavy("1. e4 {the most popular first move by far} (1. d4) c5 2. Nf3 *");
    const TModuleGame black(
        "[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/8/4K3 b - - 0 7\"]\n\n7... Kd7 8. Kd2 Kc7 *");
    struct Case {
        const char* Name;
        const TModuleGame* Game;
        // {0, 3, 1} begins at Black's half of move 3, 3...a6, while {1, 4, 0} begins at the fourth
        // half-move, 2...Nc6.
        TStartMarker Start;
        const char* Moves;
        // Counts the whole main line with half-moves rounded up: five give 3, and the plain game
        // keeps 4 even when its row starts at move 3.
        int FullMoves;
        // The first place is D or a blank. Five variation moves beside five main ones give V, one
        // beside three gives v.
        const char* Flags;
    };
    const Case cases[] = {
        {"set-up, outweighed, commented", &setUp, {0, 0, 0}, "1.e4 e5 2.Nf3 Nc6 3.Bb5 ", 3, "DVt"},
        {"plain", &plain, {0, 0, 0}, "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Bxc6 dxc6 ", 4, " "},
        {"from Black's third move", &plain, {0, 3, 1}, "3...a6 4.Bxc6 dxc6 ", 4, " "},
        {"from an entry", &plain, {1, 4, 0}, "2...Nc6 3.Bb5 a6 4.Bxc6 dxc6 ", 4, " "},
        {"heavily annotated", &heavy, {0, 0, 0}, "1.e4 c5 2.Nf3 ", 2, " vT"},
        {"set-up, Black first", &black, {0, 0, 0}, "7...Kd7 8.Kd2 Kc7 ", 2, "D"},
    };
    for (const Case& c : cases) {
        TGameListRow row;
        ASSERT_TRUE(BuildGameListRow(c.Game->Handle(), c.Start, row)) << c.Name;
        EXPECT_EQ(row.Moves, c.Moves) << c.Name;
        EXPECT_EQ(row.FullMoves, c.FullMoves) << c.Name;
        EXPECT_EQ(row.Flags, c.Flags) << c.Name;
    }
}

TEST_F(GameListRowTest, NoGameGivesAnEmptyRow) {
    TGameListRow row;
    // The old text shows that a refusal clears the row instead of leaving it as it was.
    row.Moves = "stale";
    EXPECT_FALSE(BuildGameListRow(nullptr, {}, row));
    EXPECT_TRUE(row.Moves.empty() && row.Flags.empty());
}

}  // namespace
}  // namespace vqgm

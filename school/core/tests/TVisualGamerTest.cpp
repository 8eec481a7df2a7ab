// The visual game walker: the line replayed and the game shown, stepped
// together; moves carried over with their comments but not the exercise
// script's kinds; variations opened in the game as the line enters them;
// and the test of a flagged first move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/TMoveCode.h"
#include "school/core/TVisualGamer.h"

namespace vqschool {
namespace {

// Kind and text of every annotation record of an entry.
std::vector<std::string> Records(const vqchess::TAnt& ant, int entry) {
    std::vector<std::string> out;
    std::uint32_t count = 0, kinds = 0;
    // Records are numbered from 1 to count, so the loop below starts at 1 and includes count. The
    // kinds output is required by the call but not used here.
    ant.GetAnnotationInfo(entry, count, kinds);
    for (std::uint32_t i = 1; i <= count; ++i) {
        std::uint32_t length = 0;
        const std::uint8_t* data = nullptr;
        ant.GetTextData(entry, i, length, data);
        // Each record becomes "kind:text", e.g. kind 4 with "comment" gives "4:comment". The text
        // is built from pointer and length, so it does not rely on a terminating zero.
        out.push_back(std::to_string(ant.GetTextKind(entry, i)) + ":" +
                      std::string(reinterpret_cast<const char*>(data), length));
    }
    return out;
}

TEST(TVisualGamer, StartsAndStepsBoth) {
    TVisualGamer gamer;
    EXPECT_TRUE(gamer.Line->IsInitialPosition());
    // An empty game still holds a start marker at index 0 and an end marker at index 1; each main
    // line move raises the last index by one.
    EXPECT_EQ(gamer.Game->LastIndex(), 1) << "no moves";
    ASSERT_EQ(gamer.Line->ParseMovesText("1.e4 e5 2.Nf3"), 0);
    gamer.Line->GoToStart();
    gamer.StepForward();
    EXPECT_EQ(gamer.Line->CurrentPly(), 1);
    // The game's ply advances with the line's even though no move has been transferred into it
    // yet.
    EXPECT_EQ(gamer.Game->CurrentPly(), 1);
    EXPECT_EQ(gamer.Line->GetCurrentMove().Word, gamer.Line->Entry(1)) << "1.e4";
}

TEST(TVisualGamer, TransfersTheMoveWithoutScriptKinds) {
    TVisualGamer gamer;
    vqchess::TLine& line = *gamer.Line;
    ASSERT_EQ(line.ParseMovesText("1.e4 e5"), 0);
    line.GoToStart();
    // Nothing at the start.
    gamer.TransferCurrentMove();
    EXPECT_EQ(gamer.Game->LastIndex(), 1);

    const int e4 = line.PlyEntryIndex(1);
    // Kinds 15 and 18 sit just outside the dropped pair 16 and 17, so the expected list checks
    // both edges of the filter as well as the order of the kept records.
    line.AppendText(e4, 4, "comment");
    line.AppendText(e4, 16, "B");
    line.AppendText(e4, 17, "HELP");
    line.AppendText(e4, 15, "A(e4)");
    line.AppendText(e4, 18, "after");
    line.GoToStart();
    gamer.StepForward();
    gamer.TransferCurrentMove();
    vqchess::VVQGamer& game = *gamer.Game;
    ASSERT_EQ(game.LastIndex(), 2);
    EXPECT_TRUE(vqchess::SameMove(vqchess::TMoveCode(game.Entry(1)), vqchess::TMoveCode(line.Entry(e4))));
    EXPECT_EQ(game.CurrentIndex(), 1);
    EXPECT_EQ(game.BoardPly(), 1) << "played";
    EXPECT_EQ(Records(game, 1), (std::vector<std::string>{"4:comment", "15:A(e4)", "18:after"}));

    // Another script kind.
    TVisualGamer other;
    // The filter follows this field: with 20, kind 21 is dropped, while 16, dropped under the
    // default, is now carried over.
    other.ScriptKind = 20;
    ASSERT_EQ(other.Line->ParseMovesText("1.d4"), 0);
    other.Line->AppendText(1, 16, "B");
    other.Line->AppendText(1, 21, "x");
    other.Line->GoToStart();
    other.StepForward();
    other.TransferCurrentMove();
    EXPECT_EQ(Records(*other.Game, 1), std::vector<std::string>{"16:B"});
}

TEST(TVisualGamer, VariationsOpenAndCloseTogether) {
    TVisualGamer gamer;
    vqchess::TLine& line = *gamer.Line;
    ASSERT_EQ(line.ParseMovesText("1.e4 e5 (1...c5) (1...e6 2.d4) 2.Nf3"), 0);
    line.GoToStart();
    // Both main line moves must be in the game first, since the variation entered below is an
    // alternative to 1...e5.
    for (int i = 0; i < 2; ++i) {
        gamer.StepForward();
        gamer.TransferCurrentMove();
    }
    vqchess::VVQGamer& game = *gamer.Game;
    ASSERT_EQ(game.LastPly(), 2);
    // Variations count from 1, so 2 picks 1...e6 and skips 1...c5.
    gamer.EnterVariation(2);
    EXPECT_EQ(line.LineDepth(), 1);
    EXPECT_EQ(game.LineDepth(), 1);
    EXPECT_EQ(game.CurrentPly(), 2) << "one ply back, on the new line's first ply";
    // The board stands after 1.e4 only, because the reply at ply 2 is still to be transferred.
    EXPECT_EQ(game.BoardPly(), 1);
    gamer.TransferCurrentMove();
    EXPECT_TRUE(vqchess::SameMove(game.GetCurrentMove(), line.GetCurrentMove())) << "1...e6";
    gamer.LeaveVariation();
    EXPECT_EQ(line.LineDepth(), 0);
    EXPECT_EQ(game.LineDepth(), 0);
    EXPECT_EQ(line.CurrentPly(), 2);
    EXPECT_EQ(game.CurrentPly(), 2);
    // The game: 1.e4 e5 (1...e6), back on e5.
    game.GoToPly(2, true);
    // The line has two variations here, but the game receives only the one that was entered.
    EXPECT_EQ(game.GetVariationCount(), 1);
    // Six fits start marker 0, e4 1, e5 2, variation start 3, e6 4, variation end 5 and end marker
    // 6.
    EXPECT_EQ(game.LastIndex(), 6);
    gamer.StepForward();
    gamer.TransferCurrentMove();
    EXPECT_EQ(game.LastPly(), 3) << "2.Nf3 follows on the main line";
    EXPECT_TRUE(vqchess::SameMove(game.GetCurrentMove(), line.GetCurrentMove()));
}

TEST(TVisualGamer, FlaggedFirstMove) {
    // Entries counted as the move array's last index: start marker, moves,
    // end marker.
    const struct {
        const char* name;
        int nullMoves;
        const char* moves;
        bool flagged;
    } cases[] = {
        {"one null move", 1, "", true},   {"one move", 0, "1.e4", false}, {"two moves", 0, "1.e4 e5", false},
        {"two null moves", 2, "", false}, {"no moves", 0, "", false},
    };
    // A lone null move and a lone 1.e4 give the same number of entries, so the flag depends on the
    // move as well as the count; two null moves show that the count matters too.
    for (const auto& c : cases) {
        vqchess::TLine game;
        if (*c.moves) {
            ASSERT_EQ(game.ParseMovesText(c.moves), 0) << c.name;
        }
        game.GoToStart();
        for (int i = 0; i < c.nullMoves; ++i) game.AddMove(vqchess::NullMove, true);
        EXPECT_EQ(IsFirstMoveFlagged(game), c.flagged) << c.name;
    }
}

}  // namespace
}  // namespace vqschool

// The texts of exercise scripts reach the pupil: the TASK block's task in the
// task label, a TEXT block's words in the message label when it runs (an
// error script's hint among them), and TEXT blocks as the moves' comments in
// Study. The demo course's own games are the fixtures.
#include <gtest/gtest.h>

#include "school/core/ScriptTexts.h"
#include "school/core/TContentsModel.h"
#include "school/core/tests/ExerciseRunKit.h"
#include "testing/Files.h"

using namespace vqschool;
using namespace vqschool::test;

namespace {

std::string DemoGames() {
    return vqtesting::ReadText(vqtesting::SourcePath("tools/build/demo_course/plover.pgn"));
}

// The kind-4 comments of each entry of the game that has any, "entry: text".
std::vector<std::string> Comments(const vqchess::TAnt& game) {
    std::vector<std::string> out;
    for (int entry = 0; entry <= game.LastIndex(); ++entry)
        if (const auto texts = game.GetTextList(entry, vqchess::kKindComment))
            for (const std::string& t : *texts) out.push_back(std::to_string(entry) + ": " + t);
    return out;
}

TEST(ScriptTextsTest, LinesMadeOneLine) {
    EXPECT_EQ(ScriptLinesText({"", "  White mates ", "in one.", "", " "}), "White mates in one.");
    EXPECT_EQ(ScriptLinesText({}), "");
}

TEST(ScriptTextsTest, TaskShownFromTheStart) {
    struct Case {
        const char* Name;
        int Mode;
        std::string Game;
        std::string Task;
    } cases[] = {
        {"practice", 3, "", "White mates in one."},
        {"study", 2, "", "White mates in one."},
        {"no task block", 3,
         GameText("m1-1", "P(10)", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "1. Rd8# {%1610} 1-0"), ""},
        {"an engine task holds the label", 3,
         GameText("m1-1", "P(20) +V3 ", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
                  "1. Rd8# {%1610} {%17{#TASK} {%17White mates in one.} {%17TASK#^125} 1-0"),
         "Mate the black king in no more than 3 moves"},
    };
    for (const Case& c : cases) {
        RunRig rig(c.Game.empty() ? DemoGames() : c.Game, c.Mode);
        ASSERT_TRUE(rig.Start("m1-1")) << c.Name;
        EXPECT_EQ(rig.view.Task, c.Task) << c.Name;
    }
}

// m1-2, three wrong queen moves and a fourth: its error scripts show the
// markers, then the hint; then the queen's square blinks; then the program
// plays the move and the exercise ends unsolved.
TEST(ScriptTextsTest, ErrorScriptsOfTheDemoEscalate) {
    RunRig rig(DemoGames());
    rig.cfg.PromptOnErrors = true;
    ASSERT_TRUE(rig.Start("m1-2"));
    rig.Ticks();
    ASSERT_EQ(rig.view.Message, "Your move...");
    struct Stage {
        const char* To;
        std::string Message;
        std::string Markers;
        bool Blinking;
        int Finished;
    } stages[] = {
        {"c2", "Bad move", "A(c8) ", false, 0},
        {"c3", "The queen mates on the back rank.", "A(c8) ", false, 0},
        {"c4", "Bad move", "A(c8) ", true, 0},
        {"c5", "Exercise has not been solved correctly", "", false, 1},
    };
    int errors = 0;
    for (const Stage& s : stages) {
        rig.view.BlinkOn = false;  // the last blinking has ended
        rig.Drop("c1", s.To);
        rig.Ticks();
        ++errors;
        EXPECT_EQ(rig.view.Message, s.Message) << s.To;
        EXPECT_EQ(rig.view.Markers, s.Markers) << s.To;
        EXPECT_EQ(rig.view.BlinkOn, s.Blinking) << s.To;
        EXPECT_EQ(rig.run->Finished, s.Finished) << s.To;
        EXPECT_EQ(rig.run->Errors, errors) << s.To;
    }
    EXPECT_TRUE(rig.view.Called("blink c1 4x320"));
    EXPECT_EQ(rig.run->Points, 0);
    EXPECT_EQ(rig.view.Answer, 0);
    EXPECT_EQ(rig.view.BoardText(), "k1Q5/8/1K6/8/8/8/8/8");
}

// Study shows the TEXT blocks of the opposition exercise and of the back
// rank (a main-line move and a variation's move) as comments after their
// moves; the texts of an ERROR block's scripts are no comments.
TEST(ScriptTextsTest, StudyShowsTheTextsAsComments) {
    struct Case {
        const char* Key;
        std::vector<std::string> Comments;
    } cases[] = {
        {"s-opposition", {"1: The kings stand face to face: White takes the opposition."}},
        // Rd8# stands after its variation (Rd7? h6) among the entries.
        {"s-backrank", {"5: The king is shut in by its own pawns."}},
    };
    for (const Case& c : cases) {
        RunRig rig(DemoGames(), 2);
        ASSERT_TRUE(rig.Start(c.Key)) << c.Key;
        EXPECT_EQ(Comments(*rig.run->Gamer.Game), c.Comments) << c.Key;
    }
    // Practice keeps the script's texts out of the notation.
    RunRig practice(DemoGames());
    ASSERT_TRUE(practice.Start("m1-2"));
    practice.Ticks();
    EXPECT_TRUE(Comments(*practice.run->Gamer.Game).empty());

    // A TEXT block inside an ERROR block, one over two lines, one never closed.
    RunRig rig(GameText("x", "S", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1",
                        "1. Kd6 {%17{#ERROR} {%17{#TEXT} {%17Not a comment.} {%17TEXT#^125} {%17{# #^125} "
                        "{%17ERROR#^125} {%17{#TEXT} {%17 Two } {%17lines.} {%17TEXT#^125} 1... Kd8 "
                        "{%17{#TEXT Lost: no end tag} *"),
               2);
    ASSERT_TRUE(rig.Start("x"));
    EXPECT_EQ(Comments(*rig.run->Gamer.Game), std::vector<std::string>{"1: Two lines."});
    EXPECT_EQ(AddScriptTextsAsComments(*rig.run->Gamer.Line, 31), 0);  // kind 32 does not exist
}

}  // namespace

namespace {

// The marks a finished Practice exercise leaves on its node: the worked mark
// with the points picture over it when points were earned (as the pupil's
// stored results are marked), without it when none were.
TEST(ExerciseMarksTest, SolvedAndFailedDiffer) {
    RunRig rig(DemoGames());
    rig.cfg.PromptOnErrors = true;
    rig.user.SetTotalGames(20);
    rig.user.SetupArrays();
    TContentsModel model;
    ASSERT_TRUE(model.LoadFromText(
        vqtesting::ReadText(vqtesting::SourcePath("tools/build/demo_course/plover.CP")), 3));
    const auto node = [&](const std::string& key) {
        for (TContentsNode* n = model.First(); n; n = model.Next(n))
            if (n->Text == key) return n;
        return static_cast<TContentsNode*>(nullptr);
    };
    struct Case {
        const char* Key;
        std::vector<const char*> Drops;  // from, to, from, to ...
        int State, Overlay;
    } cases[] = {
        {"m1-1", {"d1", "d8"}, ciPracticeDone, ciPointsLost},
        {"m1-2", {"c1", "c2", "c1", "c3", "c1", "c4", "c1", "c5"}, ciPracticeDone, ciNone},
    };
    for (const Case& c : cases) {
        TContentsNode* n = node(c.Key);
        ASSERT_NE(n, nullptr) << c.Key;
        rig.run->ContentsChange(model, n);
        rig.Ticks();
        for (std::size_t i = 0; i + 1 < c.Drops.size(); i += 2) {
            rig.view.BlinkOn = false;
            rig.Drop(c.Drops[i], c.Drops[i + 1]);
            rig.Ticks();
        }
        EXPECT_EQ(rig.run->Finished, 1) << c.Key;
        EXPECT_EQ(n->StateIndex, c.State) << c.Key;
        EXPECT_EQ(n->OverlayIndex, c.Overlay) << c.Key;
    }
    // The same marks as the stored results give.
    std::vector<std::pair<int, int>> live;
    for (const char* key : {"m1-1", "m1-2"})
        live.emplace_back(node(key)->StateIndex, node(key)->OverlayIndex);
    model.MarkForPractice(rig.user);
    for (std::size_t i = 0; i < live.size(); ++i) {
        const TContentsNode* n = node(i == 0 ? "m1-1" : "m1-2");
        EXPECT_EQ(std::make_pair(n->StateIndex, n->OverlayIndex), live[i]) << i;
    }
}

}  // namespace

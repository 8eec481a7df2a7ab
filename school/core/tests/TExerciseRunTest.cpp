// The exercise run on small exercises written as game text, with a recording
// view and timers fired by hand: loading and start, the runner's walk, the
// pupil's moves, scoring and rating.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "school/core/TContentsModel.h"
#include "school/core/tests/ExerciseRunKit.h"
#include "testing/UciMoves.h"

using namespace vqschool;
using namespace vqschool::test;

namespace {

const std::string kBackRank = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

TEST(ExerciseRunTest, PracticeMateInOne) {
    RunRig rig(GameText("m1", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"));
    ASSERT_TRUE(rig.Start("m1"));
    EXPECT_EQ(rig.view.Rating, "ELO=1200");
    rig.Ticks();
    EXPECT_EQ(rig.view.Message, "Your move...");
    EXPECT_FALSE(rig.script.Enabled());
    EXPECT_TRUE(rig.time.Enabled());
    rig.Drop("d1", "d8");
    rig.Ticks();
    EXPECT_EQ(rig.run->Finished, 1);
    EXPECT_EQ(rig.run->Points, 10);
    EXPECT_EQ(rig.view.Message, "End of exercise");
    EXPECT_EQ(rig.view.BoardText(), "3R2k1/5ppp/8/8/8/8/5PPP/6K1");
}

}  // namespace

namespace {

const std::string kOpening = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The entries of a game without the notation and check bits.
std::vector<std::uint32_t> Moves(const vqchess::ObjPos& game) {
    std::vector<std::uint32_t> moves;
    for (const std::uint32_t e : game.Entries()) moves.push_back(e & 0xFFFFFF);
    return moves;
}

// The placement after playing the moves (UCI) from the FEN.
std::string PlacementAfter(const std::string& fen, const std::string& moves) {
    vqchess::TLine line;
    line.SetFEN(fen);
    vqchess::test::PlayScript(line, moves);
    return Placement(line);
}

TEST(ExerciseRunTest, LoadingTags) {
    const std::string markers = "{%17{#MARKERS - A(d8) MARKERS#^125} {%17{#MARKERS + X(e8) MARKERS#^125}";
    struct Case {
        const char* Name;
        std::string Header;
        std::string Task;
        int MoveLimit;
        int MateTask;
        int Advantage, Low, High;
        std::string Markers;
    } cases[] = {
        {"markers at start", "P(10) +M ", "", 30000, 0, 0, 0, 0, "X(e8)"},
        {"mate task", "P(10) +V3 ", "Mate the black king in no more than 3 moves", 3, 1, 0, 0, 0, ""},
        {"stalemate task", "P(10) +D2 ", "Stalemate the black king in no more than 2 moves", 2, 0, 0, 0, 0,
         ""},
        {"mate task, no integer", "P(10) +Vx ", "Mate the black king in no more than x moves", 1, 1, 0, 0, 0,
         ""},
        {"advantage", "P(10) +A(-50,120)", "", 30000, 0, 1, -50, 120, ""},
        {"marks only", "P(10) +V ", "", 30000, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("a", "P(10) +V3 ", kBackRank, "1. Rd8# {%1610} 1-0") +
                   GameText("b", c.Header, kBackRank, "1. Rd8# {%1610} " + markers + " 1-0"));
        ASSERT_TRUE(rig.Start("a")) << c.Name;  // leaves a move limit of 3 behind
        ASSERT_TRUE(rig.Start("b")) << c.Name;
        EXPECT_EQ(rig.view.Task, c.Task) << c.Name;
        EXPECT_EQ(rig.run->MoveLimit, c.MoveLimit) << c.Name;
        EXPECT_EQ(rig.run->MateTask, c.MateTask) << c.Name;
        EXPECT_EQ(rig.run->AdvantageTask, c.Advantage) << c.Name;
        EXPECT_EQ(rig.run->AdvantageLow, c.Low) << c.Name;
        EXPECT_EQ(rig.run->AdvantageHigh, c.High) << c.Name;
        EXPECT_EQ(rig.view.Markers, c.Markers) << c.Name;
        EXPECT_EQ(rig.run->MaxPoints, 10) << c.Name;
    }
}

TEST(ExerciseRunTest, LoadingRefusals) {
    RunRig rig(GameText("a", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"));
    ASSERT_TRUE(rig.Start("a"));
    EXPECT_FALSE(rig.Start("nothing"));
    EXPECT_EQ(rig.view.Rating, "N=?");
    EXPECT_EQ(rig.view.BoardText(), "8/8/8/8/8/8/8/8");
    EXPECT_EQ(rig.view.Caption, "*");
    EXPECT_EQ(rig.run->RecordIndex, -1);

    // A position of the pupil's own: no record, no points, the engine's.
    ASSERT_TRUE(rig.Start("my position 1111"));
    EXPECT_EQ(rig.run->MaxPoints, 0);
    EXPECT_EQ(rig.run->OwnPosition, 1);
    EXPECT_EQ(rig.run->EngineGame, 1);
    EXPECT_EQ(rig.view.BoardText(), "4k3/8/8/8/8/8/8/4K2R");
    EXPECT_FALSE(rig.script.Enabled());  // no engine exercise: loaded and idle
    EXPECT_FALSE(rig.view.ButtonEnabled(RunButton::Test));
    rig.view.OwnPositionGiven = false;
    EXPECT_FALSE(rig.Start("my position 1111"));

    // Nesting deeper than ten levels is refused like an unknown key.
    // 1. e4 (1. d4 (1. c4 ... )) 1... e5: eleven levels, and ten.
    const char* alternatives[] = {"d4", "c4", "Nf3", "g3", "b3", "f4", "Nc3", "b4", "e3", "d3", "c3"};
    std::string body = "1. e4 ", close;
    for (const char* a : alternatives) {
        body += "(1. " + std::string(a) + " ";
        close += ")";
    }
    body += close + " 1... e5 *";
    RunRig deepRig(GameText("deep", "P(10)", kOpening, body) +
                   GameText("ten", "P(10)", kOpening,
                            "1. e4 (1. d4 (1. c4 (1. Nf3 (1. g3 (1. b3 (1. f4 (1. Nc3 (1. b4 (1. e3 (1. "
                            "d3)))))))))) 1... e5 *"));
    EXPECT_FALSE(deepRig.Start("deep"));
    EXPECT_EQ(deepRig.view.Rating, "N=?");
    EXPECT_TRUE(deepRig.Start("ten"));
}

TEST(ExerciseRunTest, SetUpTask) {
    struct Case {
        const char* Name;
        int Answer;
        int Points, Errors;
        std::string Message;
        int Finished;
    } cases[] = {
        {"third attempt", 2, 2, 2, "Good answer! Congratulations! You have solved the exercise successfully!",
         1},
        {"first attempt", 0, 10, 0,
         "Good answer! Congratulations! You have solved the exercise successfully!", 1},
        {"cancelled after tries", 9, 0, 0, "The position has not been set up correctly", 0},
        {"cancelled", 1000, 0, 0, "The position has not been set up correctly", 0},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("s", "P(10) +P ", "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1",
                            "1. Qc8# {k1Q5|8|1K6|8|8|8|8|8 b#Kb6 Qc8#Ka8} 1-0"));
        rig.view.SetUpAnswers = {c.Answer};
        rig.view.SetUpPlacement = "k1Q5/8/1K6/8/8/8/8/8 b";
        ASSERT_TRUE(rig.Start("s")) << c.Name;
        EXPECT_EQ(rig.run->Points, c.Points) << c.Name;
        EXPECT_EQ(rig.run->Errors, c.Errors) << c.Name;
        EXPECT_EQ(rig.view.Message, c.Message) << c.Name;
        EXPECT_EQ(rig.view.Answer, c.Finished) << c.Name;
        EXPECT_EQ(rig.run->Finished, c.Finished) << c.Name;
        EXPECT_EQ(rig.view.BoardText(), "k1Q5/8/1K6/8/8/8/8/8") << c.Name;
        EXPECT_FALSE(rig.script.Enabled()) << c.Name;
        // Stored only when solved: points, errors and the clock's time.
        EXPECT_EQ(rig.user.ResultSlot(1)->Points, c.Finished ? c.Points : 0) << c.Name;
    }
}

TEST(ExerciseRunTest, RatingLabelAndOrientation) {
    const std::string text =
        GameText("w", "P(20)", kBackRank, "1. Rd8# {%1610} 1-0") +
        GameText("b", "P(20)", "3r2k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "1... Rd1# {%1610} 0-1");
    struct Case {
        const char* Name;
        const char* Key;
        int Mode;
        bool InvertBlack, Debug;
        std::string Rating;
        bool Inverted;
    } cases[] = {
        {"white, practice", "w", 3, true, false, "ELO=1300", false},
        {"debug", "w", 3, true, true, "N=1 ELO=1300", false},
        {"black, practice", "b", 3, true, false, "ELO=1300", true},
        {"black, option off", "b", 3, false, false, "ELO=1300", false},
        {"black, typical positions", "b", 4, true, false, "ELO=1300", true},
        {"black, study", "b", 2, true, false, "", false},
    };
    for (const Case& c : cases) {
        RunRig rig(text, c.Mode);
        rig.cfg.InvertBlack = c.InvertBlack;
        DebugMode = c.Debug;
        ASSERT_TRUE(rig.Start(c.Key)) << c.Name;
        DebugMode = false;
        EXPECT_EQ(rig.view.Rating, c.Rating) << c.Name;
        EXPECT_EQ(rig.view.Inverted, c.Inverted) << c.Name;
    }
}

TEST(ExerciseRunTest, StudyShowsTheWholeGame) {
    RunRig rig(GameText("s", "S", kBackRank,
                        "1. Rd8# {%17{#MARKERS + A(d8) MARKERS#^125} {%17{#MARKERS * X(f7) MARKERS#^125} "
                        "(1. Rd7? {A comment} 1... h6) (1. h3 --) 1-0"),
               2);
    ASSERT_TRUE(rig.Start("s"));
    const vqchess::VVQGamer& game = *rig.run->Gamer.Game;
    const vqchess::TLine& line = *rig.run->Gamer.Line;
    EXPECT_EQ(Moves(game), Moves(line));
    EXPECT_TRUE(rig.view.Called("rebuild ..."));
    EXPECT_EQ(rig.view.Markers, "X(f7)");
    EXPECT_EQ(rig.run->MarkersShown, 1);
    EXPECT_FALSE(rig.script.Enabled());
    EXPECT_FALSE(rig.view.TimeShown);
}

TEST(ExerciseRunTest, ThemeNodeLoadsItsFirstExercise) {
    RunRig rig(GameText("m1-1", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0") +
               GameText("m1-2", "P(10)", "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1", "1. Qc8# {%1610} 1-0"));
    TContentsModel model;
    ASSERT_TRUE(model.LoadFromText("@@ Demo\nMates\n@P(10) m1-1\n@P(10) m1-2\n", 3)) << model.LastError;
    TContentsNode* theme = model.First();
    ASSERT_TRUE(theme && theme->HasChildren());
    rig.run->ContentsChange(model, theme);
    EXPECT_EQ(model.Selected(), theme->Children[0].get());
    EXPECT_EQ(rig.run->ExerciseName, "m1-1");
    EXPECT_EQ(rig.run->SlotNumber, 1);
    EXPECT_TRUE(rig.script.Enabled());
    EXPECT_TRUE(rig.view.ButtonEnabled(RunButton::NextGame));
    rig.Ticks();
    rig.Drop("d1", "d8");
    rig.Ticks();
    EXPECT_EQ(theme->Children[0]->StateIndex, ciPracticeDone);
    EXPECT_EQ(rig.user.ResultSlot(1)->Points, 10);

    // Solved before: the message in Practice, none in a test.
    rig.run->ContentsChange(model, theme->Children[0].get());
    EXPECT_EQ(rig.view.Message, "m1-1 has been solved by user " + rig.user.UserName());
    EXPECT_EQ(rig.run->SolvedBefore, 1);
    rig.run->TestRunning = true;
    rig.run->ContentsChange(model, theme->Children[0].get());
    EXPECT_EQ(rig.run->SolvedBefore, 0);
}

}  // namespace

namespace {

// The script timer's interval at each tick until it stops.
std::vector<int> TickIntervals(RunRig& rig) {
    std::vector<int> intervals;
    while (rig.script.Enabled() && intervals.size() < 1000) {
        intervals.push_back(rig.script.Interval());
        rig.run->TimerScriptTimer();
    }
    return intervals;
}

std::vector<std::string> Animations(const RecordingView& view) {
    std::vector<std::string> a;
    for (const std::string& l : view.Log)
        if (l.starts_with("animate ")) a.push_back(l.substr(8));
    return a;
}

TEST(ExerciseRunnerTest, PassiveListEndsAfterOneTickPerItem) {
    RunRig rig(GameText("p", "P(10)", kOpening,
                        "1. e4 {%17{#TEXT} {%17Look.} {%17TEXT#^125} {%17{#DELAY 5 DELAY#^125} "
                        "{%17{#BLINK e2 100 2 BLINK#^125} *"));
    rig.cfg.MoveDelay = 7;
    ASSERT_TRUE(rig.Start("p"));
    EXPECT_EQ(TickIntervals(rig), (std::vector<int>{1, 1, 1, 1, 700}));
    EXPECT_EQ(rig.run->Finished, 1);
    EXPECT_EQ(rig.view.Message, "Exercise has not been solved correctly");
    EXPECT_EQ(rig.view.BoardText(), PlacementAfter(kOpening, "e2e4"));
}

TEST(ExerciseRunnerTest, MarkersByMode) {
    struct Case {
        const char* Name;
        char Flag;
        int Mode;
        bool Test;
        bool Shown;
    } cases[] = {
        {"+ practice", '+', 3, false, false}, {"- practice", '-', 3, false, false},
        {"* practice", '*', 3, false, true},  {"+ typical", '+', 4, false, true},
        {"- typical", '-', 4, false, true},   {"+ test", '+', 4, true, false},
        {"* test", '*', 4, true, true},
    };
    for (const Case& c : cases) {
        RunRig rig(
            GameText("k", "P(10)", kBackRank,
                     std::string("1. Rd8# {%1610} {%17{#MARKERS ") + c.Flag + " A(d8) MARKERS#^125} 1-0"),
            c.Mode);
        rig.run->TestRunning = c.Test;
        ASSERT_TRUE(rig.Start("k")) << c.Name;
        rig.run->TimerScriptTimer();
        EXPECT_EQ(rig.view.Markers, c.Shown ? "A(d8)" : "") << c.Name;
        EXPECT_EQ(rig.run->MarkersShown, c.Shown) << c.Name;
        EXPECT_EQ(rig.run->MarkersText, "A(d8)") << c.Name;
    }
}

TEST(ExerciseRunnerTest, AwaitedMoveByMode) {
    for (const int mode : {3, 4}) {
        RunRig rig(GameText("m", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"), mode);
        ASSERT_TRUE(rig.Start("m"));
        rig.Ticks();
        if (mode == 3) {
            EXPECT_EQ(rig.view.Message, "Your move...");
            EXPECT_EQ(rig.run->Finished, 0);
            EXPECT_TRUE(rig.time.Enabled());
        } else {
            EXPECT_EQ(rig.run->Finished, 1);
            EXPECT_EQ(Animations(rig.view), std::vector<std::string>{"d1d8"});
            EXPECT_EQ(rig.view.BoardText(), "3R2k1/5ppp/8/8/8/8/5PPP/6K1");
        }
    }
}

TEST(ExerciseRunnerTest, VariationWalks) {
    struct Case {
        const char* Name;
        std::string Moves;
        std::vector<std::string> Stops;
        std::vector<std::string> Animated;
        int Points;
    } cases[] = {
        {"two plain variations", "1. e4 (1. d4 d5) (1. c4 c5) 1... e5 *", {}, {"e2e4", "e7e5"}, 0},
        {"task variation, then a plain one",
         "1. e4 (1. d4 {%1610} 1... d5) (1. c4 c5) 1... e5 *",
         {"&Main line|End of variation. Press button to return to the main line",
          "&Continue |Press button to continue the main line"},
         {"d2d4", "d7d5", "e7e5"},
         10},
        {"two task variations",
         "1. e4 (1. d4 {%1610} 1... d5) (1. c4 {%165} 1... c5) 1... e5 *",
         {"&Main line|End of variation. Press button to return to the main line",
          "&Continue|Let's consider another variation. Press button to continue",
          "&Main line|End of variation. Press button to return to the main line",
          "&Continue |Press button to continue the main line"},
         {"d2d4", "d7d5", "c2c4", "c7c5", "e7e5"},
         15},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("v", "P(20)", kOpening, c.Moves));
        ASSERT_TRUE(rig.Start("v")) << c.Name;
        PlayThrough play;
        play.Run(rig);
        EXPECT_EQ(rig.run->Finished, 1) << c.Name;
        EXPECT_EQ(play.Stops, c.Stops) << c.Name;
        EXPECT_EQ(Animations(rig.view), c.Animated) << c.Name;
        EXPECT_EQ(rig.run->Points, c.Points) << c.Name;
        EXPECT_EQ(rig.view.BoardText(), PlacementAfter(kOpening, "e2e4 e7e5")) << c.Name;
        // Every variation reached the displayed game.
        const vqchess::VVQGamer& game = *rig.run->Gamer.Game;
        const vqchess::TLine& line = *rig.run->Gamer.Line;
        EXPECT_EQ(Moves(game), Moves(line)) << c.Name;
        EXPECT_EQ(rig.run->VariationDepth, 0) << c.Name;
    }
}

TEST(ExerciseRunnerTest, PlainVariationsAtOneMillisecond) {
    RunRig rig(GameText("v", "P(10)", kOpening, "1. e4 (1. d4 d5) (1. c4 c5) 1... e5 *"));
    rig.cfg.MoveDelay = 7;
    ASSERT_TRUE(rig.Start("v"));
    EXPECT_EQ(TickIntervals(rig), (std::vector<int>{1, 700, 1, 1, 1, 1, 1, 700, 700}));
    EXPECT_FALSE(rig.view.ButtonShown);
    EXPECT_EQ(rig.run->Finished, 1);
}

TEST(ExerciseRunnerTest, SpecialMovesPlayedByTheProgram) {
    struct Case {
        const char* Name;
        std::string Fen, Moves, Uci;
    } cases[] = {
        {"promotion", "8/P6k/8/8/8/8/8/K7 w - - 0 1", "1. a8=Q Kg6 2. Qa6+ *", "a7a8q h7g6 a8a6"},
        {"black promotion", "k7/8/8/8/8/8/6p1/K7 b - - 0 1", "1... g1=N 2. Kb2 *", "g2g1n a1b2"},
        {"castling", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "1. O-O O-O-O *", "e1g1 e8c8"},
        {"en passant", "4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", "1. e4 fxe3 *", "e2e4 f4e3"},
        {"white en passant", "4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1", "1... d5 2. exd6 *", "d7d5 e5d6"},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("x", "P(10)", c.Fen, c.Moves), 4);
        ASSERT_TRUE(rig.Start("x")) << c.Name;
        std::string uci;
        std::istringstream words(c.Uci);
        for (std::string w; words >> w;) {
            uci += (uci.empty() ? "" : " ") + w;
            while (rig.script.Enabled() &&
                   Animations(rig.view).size() <
                       static_cast<std::size_t>(std::count(uci.begin(), uci.end(), ' ') + 1))
                rig.run->TimerScriptTimer();
            EXPECT_EQ(rig.view.BoardText(), PlacementAfter(c.Fen, uci)) << c.Name << " after " << w;
        }
        rig.Ticks();
        EXPECT_EQ(rig.run->Finished, 1) << c.Name;
    }
}

}  // namespace

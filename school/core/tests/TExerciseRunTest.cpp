// The exercise run on small exercises written as game text, with a recording
// view and timers fired by hand: loading and start, the runner's walk, the
// pupil's moves, scoring and rating.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "school/core/TContentsModel.h"
#include "school/core/tests/ExerciseRunKit.h"
#include "testing/TempFolder.h"
#include "testing/UciMoves.h"

using namespace vqschool;
using namespace vqschool::test;

namespace {

const std::string kBackRank = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

// The whole path of a solved exercise. Ticking runs the script up to the awaited move, where the
// script timer stops and the clock runs; the right drop scores and lets the script go on to its
// end. In the game text {%1610} is a record of kind 16 with the text 10, so the move is worth 10
// points.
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
    // The high byte is masked off because it may differ between two games with the same moves;
    // comparing whole entries would report false differences.
    std::vector<std::uint32_t> moves;
    for (const std::uint32_t e : game.Entries()) moves.push_back(e & 0xFFFFFF);
    return moves;
}

// The placement after playing the moves (UCI) from the FEN.
std::string PlacementAfter(const std::string& fen, const std::string& moves) {
    // Expected boards come from the chess library playing the same moves, so tests need no
    // placements written by hand for castling, promotion or en passant.
    vqchess::TLine line;
    line.SetFEN(fen);
    vqchess::test::PlayScript(line, moves);
    return Placement(line);
}

// Exercise "a" is started first so that "b" has to reset what it left: where "b" sets no limit,
// the result must be 30000 and not 3. "+Vx" shows its text as given but falls back to a limit of
// 1. "+V " without a text sets no task, and the stalemate text sets a limit while MateTask stays
// 0.
TEST(ExerciseRunTest, LoadingTags) {
    // ^125 stands for the closing brace, character 125, which would otherwise end the PGN comment
    // too early. The script text is thus MARKERS#}. Of these two blocks the second, X(e8), is the
    // one expected at the start.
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

// A refusal after a good load has to wipe what the earlier exercise showed: rating, board and
// caption fall back to their empty forms and the record index to -1.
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
    // The same key is refused once the view gives no position, so a position of the pupil's own
    // depends on the view and not just on the key.
    rig.view.OwnPositionGiven = false;
    EXPECT_FALSE(rig.Start("my position 1111"));

    // Nesting deeper than ten levels is refused like an unknown key.
    // 1. e4 (1. d4 (1. c4 ... )) 1... e5: eleven levels, and ten.
    const char* alternatives[] = {"d4", "c4", "Nf3", "g3", "b3", "f4", "Nc3", "b4", "e3", "d3", "c3"};
    std::string body = "1. e4 ", close;
    // Each round opens one more alternative to the first move inside the previous one, while the
    // closing brackets are collected for the end. Eleven entries give eleven levels; the
    // hand-written game "ten" leaves out c3 and so stays at the limit that is still accepted.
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

// Two wrong tries halve the 10 points twice in whole numbers, 10 to 5 to 2, and count two errors.
// A cancelled dialog leaves points and errors at 0 and the exercise unfinished, but the wanted
// position is put on the board in either case.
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
        // Answer scripts the dialog: 2 gives two wrong tries before the right one, while 9 and
        // 1000 end as Cancel. The placement is what the pupil is taken to have set up, with the
        // side to move behind it.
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

// The flag holds the dialog back during a start that the pupil did not ask for. The scripted
// Cancel is a trap: had the dialog opened, the answer would have been used up and the task judged
// as failed.
TEST(ExerciseRunTest, ASetUpTaskRestartedWithoutThePupilWaitsForTheButton) {
    RunRig rig(GameText("s", "P(10) +P ", "k7/8/1K6/8/8/8/8/2Q5 w - - 0 1",
                        "1. Qc8# {k1Q5|8|1K6|8|8|8|8|8 b#Kb6 Qc8#Ka8} 1-0"));
    rig.view.SetUpAnswers = {1000};  // Cancel, if the dialog came
    rig.run->DeferSetUpTask = true;
    ASSERT_TRUE(rig.Start("s"));
    rig.run->DeferSetUpTask = false;
    // No dialog came: nothing judged, nothing in progress, the button asks.
    EXPECT_EQ(rig.view.SetUpAnswers.size(), 1u);
    // The rig is left in a waiting state: the task text and the button are shown, but nothing is
    // in progress and no time is stored, so leaving now costs the pupil nothing.
    EXPECT_EQ(rig.view.Message, "Set up the following position:");
    EXPECT_TRUE(rig.view.ButtonShown);
    EXPECT_EQ(rig.run->InProgress, 0);
    EXPECT_EQ(rig.run->Finished, 0);
    EXPECT_EQ(rig.user.ResultSlot(1)->Time, 0);
    // The pupil's click opens it; then it is judged as always.
    rig.view.SetUpAnswers = {0};
    rig.view.SetUpPlacement = "k1Q5/8/1K6/8/8/8/8/8 b";
    rig.run->MessageBtnClick();
    EXPECT_TRUE(rig.view.SetUpAnswers.empty());
    EXPECT_EQ(rig.run->Points, 10);
    EXPECT_EQ(rig.view.Message, "Good answer! Congratulations! You have solved the exercise successfully!");
}

// In the practice and typical-position cases the board is turned when Black is to move and the
// option is on; in study it stays as it is and no rating is shown. P(20) gives 1300 here, P(10)
// gives 1200 and P(40) gives 1500 in other tests, which fits 1100 plus ten times the number.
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
        // DebugMode is a global that outlives the rig. It is set just around Start, where the
        // label is built, so that it does not reach the cases after this one.
        DebugMode = c.Debug;
        ASSERT_TRUE(rig.Start(c.Key)) << c.Name;
        DebugMode = false;
        EXPECT_EQ(rig.view.Rating, c.Rating) << c.Name;
        EXPECT_EQ(rig.view.Inverted, c.Inverted) << c.Name;
    }
}

// Study has no script run and no clock: the displayed game is complete right after Start. The text
// holds a comment, a sign, a null move and two variations, so that comparing the entries covers
// more than plain moves.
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

// Choosing a theme must move the selection to its first exercise as well as load it; otherwise the
// tree and the board would disagree. Solving it then has to reach two places, the state of the
// tree node and the user's result slot.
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
    // In a test the earlier result must stay without effect, so the same node loads with
    // SolvedBefore at 0 although its slot holds 10 points.
    rig.run->TestRunning = true;
    rig.run->ContentsChange(model, theme->Children[0].get());
    EXPECT_EQ(rig.run->SolvedBefore, 0);
}

}  // namespace

namespace {

// The script timer's interval at each tick until it stops.
std::vector<int> TickIntervals(RunRig& rig) {
    std::vector<int> intervals;
    // The cap of 1000 ticks turns a script that does not stop into a failed comparison instead of
    // a hanging test. The interval is read before the tick, because the tick may set the next one.
    while (rig.script.Enabled() && intervals.size() < 1000) {
        intervals.push_back(rig.script.Interval());
        rig.run->TimerScriptTimer();
    }
    return intervals;
}

// Picks the animated moves out of the view's log in order; the 8 characters cut off are the prefix
// "animate ".
std::vector<std::string> Animations(const RecordingView& view) {
    std::vector<std::string> a;
    for (const std::string& l : view.Log)
        if (l.starts_with("animate ")) a.push_back(l.substr(8));
    return a;
}

// TEXT, DELAY, BLINK and the move e4 are four items, and the fifth tick finds the end of the list.
// That one waits 700 ms, since MoveDelay counts in tenths of a second and is 7. No move earned
// points, so the exercise ends as not solved.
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

// In practice the + and - markers stay hidden, with typical positions both are shown, and a test
// hides + again; * is shown in both cases that use it. The text is kept even while hidden, so that
// the markers can still be brought up later by ToggleMarkers.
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
        // One tick is enough: the compiler puts the MARKERS component in front of the move, so it
        // is the first item the runner meets.
        rig.run->TimerScriptTimer();
        EXPECT_EQ(rig.view.Markers, c.Shown ? "A(d8)" : "") << c.Name;
        EXPECT_EQ(rig.run->MarkersShown, c.Shown) << c.Name;
        EXPECT_EQ(rig.run->MarkersText, "A(d8)") << c.Name;
    }
}

// The same exercise stops for the pupil in practice, mode 3, but in mode 4 the program plays the
// awaited move itself and goes on to the end.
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

// A variation without a task is added to the game without a stop or an animation. One with a task
// is walked on the board and ends at a button, after which the next task variation or the main
// line follows. In the task cases e2e4 is not animated, yet the final board has it. Points add up
// across variations: 10 and 5 give 15.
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
        // A depth other than 0 would mean that the runner still believes it is inside a variation
        // after the main line has ended.
        EXPECT_EQ(rig.run->VariationDepth, 0) << c.Name;
    }
}

// The five 1 ms ticks in the middle belong to the two variations; the 700 ms waits before and
// after them are the pace of the main line. Plain variations therefore cost the pupil no visible
// time and bring up no button.
TEST(ExerciseRunnerTest, PlainVariationsAtOneMillisecond) {
    RunRig rig(GameText("v", "P(10)", kOpening, "1. e4 (1. d4 d5) (1. c4 c5) 1... e5 *"));
    rig.cfg.MoveDelay = 7;
    ASSERT_TRUE(rig.Start("v"));
    EXPECT_EQ(TickIntervals(rig), (std::vector<int>{1, 700, 1, 1, 1, 1, 1, 700, 700}));
    EXPECT_FALSE(rig.view.ButtonShown);
    EXPECT_EQ(rig.run->Finished, 1);
}

// Mode 4 lets the program play both sides. The board is compared after each move and not just at
// the end, because a wrong rook, victim or promoted piece could be hidden by a later move.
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
            // Ticks until as many moves are animated as uci holds: its spaces plus one, so "e2e4
            // f4e3" asks for two. The check on the timer ends the loop if the script stops early.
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

namespace {

const std::string kTwoMoves = "k7/8/2K5/8/8/8/8/7R w - - 0 1";

// Starts the exercise and ticks to its first awaited move.
void ToAwaitedMove(RunRig& rig, const std::string& key) {
    // A failed assertion here ends this helper but not the test that called it, so the later
    // failures of that test may just follow from this one.
    ASSERT_TRUE(rig.Start(key));
    rig.Ticks();
    ASSERT_EQ(rig.view.Message, "Your move...");
}

// A wrong drop adds an error and halves the award in whole numbers, 10 to 5 to 2, but an award of
// 1 stays 1 even after three errors. Dropping on a known variation is judged by its marks: a "?"
// and an unmarked one cost an error under different messages, while "B" earns the full points.
TEST(PupilMovesTest, Scoring) {
    struct Case {
        const char* Name;
        std::string Moves;
        std::vector<std::pair<const char*, const char*>> Drops;
        int Points, Errors;
        std::string Message, Button;
    } cases[] = {
        {"two wrong, then right",
         "1. Rd8# {%1610} 1-0",
         {{"d1", "d5"}, {"g1", "f1"}, {"d1", "d8"}},
         2,
         2,
         "End of exercise",
         ""},
        {"one point, three wrong",
         "1. Rd8# {%161} 1-0",
         {{"d1", "d5"}, {"d1", "d4"}, {"d1", "d3"}, {"d1", "d8"}},
         1,
         3,
         "End of exercise",
         ""},
        {"a refuted variation",
         "1. Rd8# {%1610} (1. Rd7? 1... h6) 1-0",
         {{"d1", "d7"}},
         0,
         1,
         "You have made a mistake. Press button 'Show variation' to look at the refutation!",
         "Show &variation"},
        {"an unmarked variation",
         "1. Rd8# {%1610} (1. Rd7 1... h6) 1-0",
         {{"d1", "d7"}},
         0,
         1,
         "Your solution is not the best. Press button 'Show variation' to look at the refutation.",
         "Show &variation"},
        {"an equal alternative",
         "1. Rd8# {%1610} (1. Rd6 {%16B} 1... h6) 1-0",
         {{"d1", "d6"}},
         10,
         0,
         "Your solution is correct. But let's consider a similar move.",
         "&Main line"},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("s", "P(10)", kBackRank, c.Moves));
        ToAwaitedMove(rig, "s");
        for (const auto& [from, to] : c.Drops) {
            rig.Drop(from, to);
            rig.Ticks();
        }
        EXPECT_EQ(rig.run->Points, c.Points) << c.Name;
        EXPECT_EQ(rig.run->Errors, c.Errors) << c.Name;
        EXPECT_EQ(rig.view.Message, c.Message) << c.Name;
        // The button's text is compared just while the button is shown; a hidden one counts as
        // empty, whatever text is left in it.
        EXPECT_EQ(rig.view.ButtonShown ? rig.view.ButtonText : "", c.Button) << c.Name;
    }
}

// After a refuted move the board keeps it until the pupil presses the button. The click shows the
// variation, takes the move back and waits again, and the error stays counted: the right move then
// earns 5 of 10.
TEST(PupilMovesTest, VariationButtons) {
    // "Show variation": the window shows it, the pupil's move is taken back.
    RunRig rig(GameText("s", "P(10)", kBackRank, "1. Rd8# {%1610} (1. Rd7? 1... h6) 1-0"));
    ToAwaitedMove(rig, "s");
    rig.Drop("d1", "d7");
    EXPECT_EQ(rig.view.BoardText(), "6k1/3R1ppp/8/8/8/8/5PPP/6K1");
    rig.run->MessageBtnClick();
    EXPECT_TRUE(rig.view.Called("show variation 1"));
    EXPECT_EQ(rig.view.BoardText(), "6k1/5ppp/8/8/8/8/5PPP/3R2K1");
    EXPECT_EQ(rig.view.Message, "Your move...");
    rig.Drop("d1", "d8");
    rig.Ticks();
    EXPECT_EQ(rig.run->Points, 5);

    // An equal alternative: its points whole, then the expected move and on.
    RunRig equal(GameText("b", "P(20)", kTwoMoves,
                          "1. Kb6 {%1610} (1. Kc7 {%16B} 1... Ka7 2. Ra1#) 1... Kb8 2. Rh8# {%1610} 1-0"));
    ToAwaitedMove(equal, "b");
    equal.Drop("c6", "c7");
    EXPECT_EQ(equal.run->Points, 10);
    EXPECT_EQ(equal.view.ButtonText, "&Main line");
    // The button replaces the pupil's Kc7 by the expected Kb6 and the script plays the reply Kb8,
    // so the second awaited move starts from the main line's position. Had Kc7 stayed on the
    // board, the rest of the game would not fit.
    equal.run->MessageBtnClick();
    equal.Ticks();
    EXPECT_EQ(equal.view.Message, "Your move...");
    EXPECT_EQ(equal.view.BoardText(), "1k6/8/1K6/8/8/8/8/7R");
    equal.Drop("h1", "h8");
    equal.Ticks();
    EXPECT_EQ(equal.run->Finished, 1);
    EXPECT_EQ(equal.run->Points, 20);
    EXPECT_EQ(equal.run->Errors, 0);
}

// Repeated errors on one move bring stronger help: markers or the next error script first, then
// blinking of the piece to move, then the move is played for the pupil, who gets no points. The
// part {# #} separates two error scripts, so the first error shows A(a1) and the second B(b1).
// Without such material the blinking comes at once.
TEST(PupilMovesTest, ErrorEscalation) {
    const std::string error =
        "{%17{#ERROR} {%17{#MARKERS + A(a1) MARKERS#^125} {%17{# #^125} "
        "{%17{#MARKERS + A(b1) MARKERS#^125} {%17{# #^125} {%17ERROR#^125}";
    struct Case {
        const char* Name;
        std::string Script;
        std::vector<std::string> Steps;  // what each wrong drop leads to
    } cases[] = {
        {"nothing to show", "", {"blink d1 4x320", "played"}},
        {"markers", "{%17{#MARKERS + X(d8) MARKERS#^125}", {"markers X(d8)", "blink d1 4x320", "played"}},
        {"error scripts", error, {"markers A(a1) ", "markers A(b1) ", "blink d1 4x320", "played"}},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("e", "P(10)", kBackRank, "1. Rd8# {%1610} " + c.Script + " 1-0"));
        // This option turns the escalation on. The Scoring test leaves it alone and can make three
        // wrong drops in a row without help.
        rig.cfg.PromptOnErrors = true;
        ToAwaitedMove(rig, "e");
        std::vector<std::string> steps;
        for (std::size_t i = 0; i < c.Steps.size() && !rig.run->Finished; ++i) {
            // The markers from before the drop are kept for comparison, since markers of an
            // earlier step may still be shown and would otherwise be taken for new help.
            const std::string markers = rig.view.Markers;
            rig.view.Log.clear();
            rig.Drop("d1", "d5");
            rig.Ticks();  // a script runs to its end
            if (rig.run->Finished)
                steps.push_back("played");
            else if (rig.view.BlinkOn)
                steps.push_back(rig.view.Log.back());
            else if (rig.view.Markers != markers)
                steps.push_back("markers " + rig.view.Markers);
            // Drops are refused while a square blinks, as DropsRefused shows, so the next round
            // would do nothing without this.
            rig.view.BlinkOn = false;  // the blinking ends
        }
        EXPECT_EQ(steps, c.Steps) << c.Name;
        EXPECT_EQ(rig.run->Points, 0) << c.Name;
        EXPECT_EQ(rig.view.BoardText(), "3R2k1/5ppp/8/8/8/8/5PPP/6K1") << c.Name;
    }
}

// The slot values are points, errors and seconds. A stored result counts as worked before even
// with 0 points, as long as it holds errors and time; the points just choose between the two
// messages. SolvedBefore is thus 1 for a failed exercise too.
TEST(PupilMovesTest, ComingBackTellsSolvedFromFailed) {
    struct Case {
        const char* Name;
        TResultSlot Stored;
        std::string Message;  // empty: none shown
        int SolvedBefore;
    } cases[] = {
        {"never worked", {0, 0, 0}, "", 0},
        {"solved", {10, 0, 12}, "r has been solved by user Pupil", 1},
        {"solved with errors", {4, 3, 30}, "r has been solved by user Pupil", 1},
        {"failed", {0, 4, 25}, "r has not been solved correctly by user Pupil", 1},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("r", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"));
        rig.user.SetUsersFile(::testing::TempDir() + "/no-such-folder/USERS.DAT");
        rig.user.SetUserName("Pupil");
        *rig.user.ResultSlot(1) = c.Stored;
        // Emptied so that a message found after Start was put there by Start, and the case that
        // shows none can be told apart.
        rig.view.Message.clear();
        ASSERT_TRUE(rig.Start("r")) << c.Name;
        EXPECT_EQ(rig.view.Message, c.Message) << c.Name;
        EXPECT_EQ(rig.run->SolvedBefore, c.SolvedBefore) << c.Name;
    }
}

// Each case starts at a valid awaited move and spoils one condition, so the refusal can be traced
// to that condition. The mouse up is sent as well: without a drag in progress it must not judge
// d8, although that is the right answer.
TEST(PupilMovesTest, DropsRefused) {
    struct Case {
        const char* Name;
        std::function<void(RunRig&)> Arrange;
        const char* From;
    } cases[] = {
        {"finished", [](RunRig& r) { r.run->Finished = 1; }, "d1"},
        {"blinking", [](RunRig& r) { r.view.BlinkOn = true; }, "d1"},
        {"script timer running", [](RunRig& r) { r.script.Start(); }, "d1"},
        {"message button shown", [](RunRig& r) { r.view.ButtonShown = true; }, "d1"},
        {"not at the awaited ply", [](RunRig& r) { r.run->AwaitPly = 7; }, "d1"},
        {"empty square", [](RunRig&) {}, "d4"},
        {"enemy piece", [](RunRig&) {}, "g8"},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("r", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"));
        ToAwaitedMove(rig, "r");
        c.Arrange(rig);
        const std::string board = rig.view.BoardText();
        rig.run->CellMouseDown(Sq(c.From), rig.view.At(c.From));
        EXPECT_EQ(rig.run->Dragging, 0) << c.Name;
        EXPECT_EQ(rig.view.BoardText(), board) << c.Name;
        rig.run->CellMouseUp(Sq("d8"));
        EXPECT_EQ(rig.run->Points, 0) << c.Name;
        EXPECT_EQ(rig.run->Errors, 0) << c.Name;
    }

    // Illegal and in-place drops are undone without an error.
    RunRig rig(GameText("r", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"));
    ToAwaitedMove(rig, "r");
    const std::string board = rig.view.BoardText();
    // The rook cannot go to e2, d1 is where it came from, and f2 holds its own pawn. The piece
    // goes back, the cursor is reset, and the exercise does not even count as begun.
    for (const char* to : {"e2", "d1", "f2"}) {
        rig.run->CellMouseDown(Sq("d1"), rig.view.At("d1"));
        EXPECT_EQ(rig.view.Cursor, rig.view.At("d1") == 0 ? rig.run->DragPiece : 0) << to;
        rig.run->CellMouseUp(Sq(to));
        EXPECT_EQ(rig.view.BoardText(), board) << to;
        EXPECT_EQ(rig.view.Cursor, 0) << to;
        EXPECT_EQ(rig.run->Errors, 0) << to;
        EXPECT_EQ(rig.run->InProgress, 0) << to;
    }
}

// Pressing the mouse lifts the rook off the board, so stopping in the middle of a drag has to put
// it back. Otherwise the piece would be lost from the display.
TEST(PupilMovesTest, StoppingEndsTheDrag) {
    RunRig rig(GameText("a", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0") +
               GameText("b", "P(10)", kTwoMoves, "1. Kb6 {%1610} 1... Kb8 2. Rh8# {%1610} 1-0"));
    ToAwaitedMove(rig, "a");
    rig.run->CellMouseDown(Sq("d1"), rig.view.At("d1"));
    ASSERT_EQ(rig.view.At("d1"), 0);
    rig.run->StopExercise();
    EXPECT_EQ(rig.view.BoardText(), "6k1/5ppp/8/8/8/8/5PPP/3R2K1");
    EXPECT_EQ(rig.view.Cursor, 0);
    EXPECT_EQ(rig.run->Dragging, 0);
    ToAwaitedMove(rig, "b");
    // b6 is the target of the right move in "b", which makes this a strict check: a drag left over
    // from "a" would be judged against the new exercise.
    rig.run->CellMouseUp(Sq("b6"));  // the old drag's mouse up judges nothing
    EXPECT_EQ(rig.run->InProgress, 0);
    EXPECT_EQ(rig.view.BoardText(), "k7/8/2K5/8/8/8/8/7R");
}

// A full score is reduced by the errors, 10 less 3 giving 7, and stops at 0 when 2 points meet 5
// errors. A partial score is stored as it is, since halving has already charged its errors, and 12
// is cut to the maximum of 10.
TEST(ScoringTest, StoredResults) {
    struct Case {
        const char* Name;
        int Max, Points, Errors;
        int Stored;
    } cases[] = {
        {"full with errors", 10, 10, 3, 7},   {"partial", 10, 4, 0, 4}, {"never below 0", 2, 2, 5, 0},
        {"above the maximum", 10, 12, 0, 10}, {"nothing", 10, 0, 2, 0},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("a", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"));
        // The named course lists "a" second: the result is copied to slot 2.
        vqtesting::TempFolder folder{"vq-scoring"};
        const auto courses = NamedCourse(folder.Path(), {"z", "a"});
        // The run is handed a plain pointer, so the local variable courses has to stay alive until
        // FinishExercise has copied the result.
        rig.run->Courses = courses.get();
        ToAwaitedMove(rig, "a");
        rig.run->MaxPoints = static_cast<std::uint16_t>(c.Max);
        rig.run->Points = static_cast<std::uint16_t>(c.Points);
        rig.run->Errors = static_cast<std::uint16_t>(c.Errors);
        // 1:02:03 is 3600 + 120 + 3 = 3723 seconds, the time expected in both slots.
        rig.run->Hours = 1;
        rig.run->Minutes = 2;
        rig.run->Seconds = 3;
        rig.run->FinishExercise();
        const TResultSlot& slot = *rig.user.ResultSlot(1);
        EXPECT_EQ(slot.Points, c.Stored) << c.Name;
        EXPECT_EQ(slot.Errors, c.Errors) << c.Name;
        EXPECT_EQ(slot.Time, 3723) << c.Name;
        EXPECT_EQ(rig.run->Points, c.Stored) << c.Name;
        const TResultSlot& copy = *rig.user.ResultSlot(2);
        EXPECT_EQ(copy.Points, c.Stored) << c.Name;
        EXPECT_EQ(copy.Errors, c.Errors) << c.Name;
        EXPECT_EQ(copy.Time, 3723) << c.Name;
        EXPECT_EQ(rig.view.Message,
                  c.Stored > 0 ? "End of exercise" : "Exercise has not been solved correctly")
            << c.Name;
        EXPECT_EQ(rig.view.Answer, c.Stored > 0 ? 1 : 0) << c.Name;
        EXPECT_EQ(rig.user.TotalMax, c.Max) << c.Name;
    }
}

// The exercise is rated 1500. Solving all of it in a test gives 1500 + 735 = 2235, and none of it
// 1500 - 735 = 765; with no rating yet, that performance becomes the user's rating. Practice moves
// the rating by a small step, 1600 to 1603, and leaves the sums of the test alone.
TEST(ScoringTest, RatingAndTestPerformance) {
    struct Case {
        const char* Name;
        bool Test;
        int Rating, Points;
        bool FullBefore, SolvedBefore;
        int RatingAfter, Performance;
    } cases[] = {
        {"test, 100 %", true, 0, 10, false, false, 2235, 2235},
        {"test, 0 %", true, 0, 0, false, false, 765, 765},
        {"practice, 100 %", false, 1600, 10, false, false, 1603, 0},
        {"full before", false, 1600, 10, true, false, 1600, 0},
        {"solved before", false, 1600, 10, false, true, 1600, 0},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("a", "P(40)", kBackRank, "1. Rd8# {%1610} 1-0"));
        rig.user.Rating = static_cast<std::int16_t>(c.Rating);
        // Written before the start, as a result from an earlier session would be. Start derives
        // SolvedBefore from it, but the line below that sets SolvedBefore overrides this, so the
        // case rests on the full slot alone.
        if (c.FullBefore) rig.user.ResultSlot(1)->Points = 10;
        ToAwaitedMove(rig, "a");
        ASSERT_EQ(rig.run->ExerciseElo, 1500);
        rig.run->TestRunning = c.Test;
        rig.run->SolvedBefore = c.SolvedBefore;
        // P(40) was needed for the rating of 1500, so the maximum is set by hand to make 10 points
        // a score of 100 %.
        rig.run->MaxPoints = 10;
        rig.run->Points = static_cast<std::uint16_t>(c.Points);
        // With a next exercise available this one is not the last of the test, which would end the
        // test as the block at the end does.
        rig.view.Enabled[RunButton::NextGame] = true;
        rig.run->FinishExercise();
        EXPECT_EQ(rig.user.Rating, c.RatingAfter) << c.Name;
        EXPECT_EQ(rig.run->TestPerformanceSum, c.Performance) << c.Name;
        EXPECT_EQ(rig.run->TestExerciseCount, c.Test ? 1 : 0) << c.Name;
    }

    // The last exercise of a test.
    RunRig rig(GameText("a", "P(40)", kBackRank, "1. Rd8# {%1610} 1-0"));
    rig.run->TestRunning = true;
    ToAwaitedMove(rig, "a");
    // With both buttons off there is no exercise left to go to, so finishing this one ends the
    // test and the stop button turns into the one for the results.
    rig.view.Enabled[RunButton::NextGame] = rig.view.Enabled[RunButton::PrevGame] = false;
    rig.Drop("d1", "d8");
    rig.Ticks();
    EXPECT_EQ(rig.view.Message, "End of test");
    EXPECT_EQ(rig.view.Captions[RunButton::TestStop], "Test &Results");
}

// Times are held to 32767, the largest signed 16-bit value, in three places: the running clock,
// the stored result and the time limit read from the contents.
TEST(ScoringTest, ClockClampedToSixteenBits) {
    RunRig rig(GameText("a", "P(10)", kBackRank, "1. Rd8# {%1610} 1-0"));
    ToAwaitedMove(rig, "a");
    rig.run->Hours = 9;
    rig.run->Minutes = 6;
    rig.run->Seconds = 6;  // 32766 s
    // 9:06:06 is 32400 + 360 + 6 = 32766 seconds. The first tick reaches 32767, shown as 9:06:07,
    // and the second must leave it there.
    rig.run->TimerTimeTimer();
    rig.run->TimerTimeTimer();
    EXPECT_EQ(rig.view.Time, "9:06:07");
    // Set by hand past what the clock could reach, so that the limit is tested again where the
    // result is stored.
    rig.run->Hours = 20;
    rig.Drop("d1", "d8");
    rig.Ticks();
    EXPECT_EQ(rig.user.ResultSlot(1)->Time, 32767);

    TContentsModel model;
    ASSERT_TRUE(model.LoadFromText("@@ T\nA\n@P(10) a\n", 3));
    TContentsNode* node = model.First()->Children[0].get();
    // A limit of 40000 seconds does not fit and has to be cut to 32767, not wrapped to a negative
    // time.
    node->Item->Reserved = 40000;
    rig.run->TestRunning = true;
    rig.run->ContentsChange(model, node);
    EXPECT_EQ(rig.run->TestSeconds, 32767);
    EXPECT_EQ(rig.view.Time, "9:06:07");
}

TEST(ScoringTest, ErrorPicturesAndMarkersByHand) {
    RunRig rig(GameText("a", "P(10)", kBackRank, "1. Rd8# {%1610} {%17{#MARKERS + X(d8) MARKERS#^125} 1-0"));
    ToAwaitedMove(rig, "a");
    rig.run->ShowErrorMessage("Bad move");
    std::string seen;
    // The timer stops itself after six ticks, the two pictures taking turns three times. The
    // string records both at each tick, so it also shows that they are not on together.
    while (rig.error.Enabled()) {
        rig.run->ErrorTimerTimer();
        seen += rig.view.Pictures[0] ? '1' : '-';
        seen += rig.view.Pictures[1] ? '2' : '-';
        seen += ' ';
    }
    EXPECT_EQ(seen, "1- -2 1- -2 1- -2 ");

    // By hand: an error only at a move without errors, or at the second stage.
    rig.run->ToggleMarkers();
    EXPECT_EQ(rig.view.Markers, "X(d8)");
    EXPECT_EQ(rig.run->Errors, 1);
    rig.run->ToggleMarkers();
    EXPECT_EQ(rig.view.Markers, "");
    EXPECT_EQ(rig.run->Errors, 1);
    // At the second stage showing the markers is charged again although the move already has an
    // error, which takes the count from 1 to 2.
    rig.run->SecondErrorStage = 1;
    rig.run->ToggleMarkers();
    EXPECT_EQ(rig.run->Errors, 2);
    EXPECT_EQ(rig.run->MarkersHintGiven, 1);
    EXPECT_EQ(rig.run->InProgress, 1);
}

// Here the test plays the part of the question window. The penalty is taken off once per wrong
// answer, 10 - 2 × 3 = 4, and stops at 0 when 3 would be taken from 2. Giving up earns nothing but
// is not counted as an error.
TEST(ScoringTest, QuestionCallbacks) {
    struct Case {
        const char* Name;
        int Points, Penalty;
        int Wrong;
        bool DontKnow;
        int Earned, Errors;
    } cases[] = {
        {"wrong twice, then right", 10, 3, 2, false, 4, 2},
        {"penalty above the points", 2, 3, 1, false, 0, 1},
        {"I don't know", 10, 3, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("q", "P(10)", kOpening,
                            "1. e4 {%17{#QUESTION " + std::to_string(c.Points) + " " +
                                std::to_string(c.Penalty) + " + C Which? |!a |b QUESTION#^125} 1... e5 *"));
        ASSERT_TRUE(rig.Start("q")) << c.Name;
        rig.Ticks();
        ASSERT_TRUE(rig.view.QuestionShown) << c.Name;
        for (int i = 0; i < c.Wrong; ++i) {
            rig.run->QuestionWrong();
            EXPECT_EQ(rig.view.Message, "Wrong answer!") << c.Name;
            EXPECT_EQ(rig.view.Answer, 0) << c.Name;
            // Closes the round after the wrong answer, so that the next answer is judged with the
            // question still open.
            rig.run->QuestionDone();
        }
        if (c.DontKnow) {
            // Giving up is simulated by closing the question without calling QuestionRight, so no
            // points are added before the script goes on.
            rig.view.QuestionShown = false;
        } else {
            rig.run->QuestionRight();
            EXPECT_EQ(rig.view.Message, "Good answer!") << c.Name;
            rig.view.Answered = true;
            rig.run->QuestionDone();
        }
        rig.run->QuestionContinue();
        rig.Ticks();
        EXPECT_EQ(rig.run->Finished, 1) << c.Name;
        EXPECT_EQ(rig.run->Points, c.Earned) << c.Name;
        EXPECT_EQ(rig.run->Errors, c.Errors) << c.Name;
        EXPECT_FALSE(rig.view.QuestionShown) << c.Name;
    }
}

}  // namespace

namespace {

// The chosen piece is part of the move that is judged. The queen matches the main line; the knight
// matches the refuted variation and stays on the board with an error; the rook matches neither, so
// the pawn goes back to a7.
TEST(PupilMovesTest, PromotionChosenOnTheDrop) {
    struct Case {
        const char* Name;
        int Choice;  // 1 knight … 4 queen
        int Points, Errors;
        std::string Board;
    } cases[] = {
        {"queen, expected", 4, 10, 0, "Q7/7k/8/8/8/8/8/K7"},
        {"knight, a variation", 1, 0, 1, "N7/7k/8/8/8/8/8/K7"},
        {"rook, no variation", 3, 0, 1, "8/P6k/8/8/8/8/8/K7"},
    };
    for (const Case& c : cases) {
        RunRig rig(GameText("p", "P(10)", "8/P6k/8/8/8/8/8/K7 w - - 0 1",
                            "1. a8=Q {%1610} (1. a8=N? 1... Kg6) 1... Kg6 *"));
        ToAwaitedMove(rig, "p");
        // Set before the drop, because the choice is asked for while the drop is handled. The
        // checks follow without ticks and so see the verdict of the drop itself.
        rig.view.Promotion = c.Choice;
        rig.Drop("a7", "a8");
        EXPECT_EQ(rig.run->Points, c.Points) << c.Name;
        EXPECT_EQ(rig.run->Errors, c.Errors) << c.Name;
        EXPECT_EQ(rig.view.BoardText(), c.Board) << c.Name;
    }
}

}  // namespace

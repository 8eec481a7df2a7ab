// Exercises played against a scripted engine and book: the time controls
// sent, the mate, stalemate and draw ends of a mate task, the advantage
// checks, book answers, taking back and "Make move", the engine clock, the
// stop before another exercise, the pupil's own position, and an engine that
// fails to start, stops during a search or replies with no legal move.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "school/core/TEngineGame.h"
#include "school/core/tests/ExerciseRunKit.h"
#include "testing/UciMoves.h"

using namespace vqschool;
using namespace vqschool::test;

namespace {

// The placement and side of a FEN: the key of the scripted book.
std::string PositionKey(const std::string& fen) {
    const auto space = fen.find(' ');
    return fen.substr(0, fen.find(' ', space + 1));
}

// An engine whose replies are given by the test: each search takes the next
// reply (a move in UCI form and a score); Answer() ends the search.
class ScriptedEngine : public EngineGameEngine {
public:
    struct TReply {
        std::string Move;
        std::int32_t Score = 0;
    };
    std::deque<TReply> Replies;
    std::vector<TEngineTimeControl> Records;
    std::vector<std::string> Searches;
    int Idles = 0;
    bool Stopped = false;  // Failed() from the start or after a search began
    bool Searching_ = false;

    void SetTimeControl(const TEngineTimeControl& record) override { Records.push_back(record); }
    void StartSearch(const std::string& fen, const vqchess::TLine&) override {
        Searches.push_back(fen);
        Searching_ = true;
    }
    void Idle() override { ++Idles; }
    bool Searching() const override { return Searching_; }
    vqchess::TMoveCode BestMove() const override { return best_; }
    std::int32_t Score() const override { return score_; }
    bool Failed() const override { return Stopped; }
    std::string Name() const override { return "Crafty"; }

    // The search ends with the next reply.
    void Answer() {
        ASSERT_FALSE(Replies.empty());
        ASSERT_FALSE(Searches.empty());
        vqchess::TLine position;
        position.SetFEN(Searches.back());
        best_ = vqchess::test::UciMove(position, Replies.front().Move);
        score_ = Replies.front().Score;
        Replies.pop_front();
        Searching_ = false;
    }

private:
    vqchess::TMoveCode best_ = vqchess::NullMove;
    std::int32_t score_ = 0;
};

// A book of positions (placement and side) with one move each.
class ScriptedBook : public EngineGameBook {
public:
    std::map<std::string, std::string> Moves;
    std::map<std::string, vqchess::TMoveCode> Raw;  // a record as a damaged book gives it
    int LookUps = 0;

    int LookUp(const std::string& fen) override {
        ++LookUps;
        found_ = PositionKey(fen);
        position_.SetFEN(fen);
        return Moves.count(found_) + Raw.count(found_) ? 1 : 0;
    }
    vqchess::TMoveCode ChooseWeightedBookMove(std::int32_t) override {
        if (const auto it = Raw.find(found_); it != Raw.end()) return it->second;
        return vqchess::test::UciMove(position_, Moves.at(found_));
    }

private:
    std::string found_;
    vqchess::TLine position_;
};

// A run of course 2 with its engine game over the scripted engine and book.
struct EngineRig {
    explicit EngineRig(const std::string& text) : rig(text) {
        rig.cfg.CurrentConfig.CurrentBase = 2;
        rig.cfg.TEngThinkInt = 0;
        game = std::make_unique<TEngineGame>(*rig.run, rig.view, engineTimer, rig.time, rig.cfg);
        game->Engine = &engine;
        game->Book = &book;
        game->ShowEngineTime = [this](const std::string& t) { EngineTime = t; };
        game->SetBusyCursor = [this](bool on) { Busy = on; };
        game->ShowError = [this](const std::string& t) { Errors.push_back(t); };
    }
    bool Start(const std::string& key) { return rig.Start(key); }
    // The engine answers with its next reply; the timer's next tick takes it.
    void Reply() {
        ASSERT_TRUE(engineTimer.Enabled());
        engine.Answer();
        game->TimerEngineTimeTimer();
    }
    // A pupil's move and the engine's scripted reply.
    void Move(const char* from, const char* to) {
        rig.Drop(from, to);
        if (engineTimer.Enabled()) Reply();
    }
    std::vector<std::string> Line() const {
        std::vector<std::string> moves;
        vqchess::VVQGamer& g = *rig.run->Gamer.Game;
        const int at = g.CurrentPly();
        for (int p = 1; p <= g.LastPly(); ++p) {
            g.GoToPly(p, true);
            const vqchess::TMoveCode m = g.GetCurrentMove();
            moves.push_back(vqchess::SquareName(vqchess::MoveFromSquare(m)) +
                            vqchess::SquareName(vqchess::MoveToSquare(m)));
        }
        g.GoToPly(at, true);
        return moves;
    }
    std::string Fen() const { return rig.run->Gamer.Game->GetFEN(); }

    RunRig rig;
    FakeTimer engineTimer;
    ScriptedEngine engine;
    ScriptedBook book;
    std::unique_ptr<TEngineGame> game;
    std::string EngineTime;
    bool Busy = false;
    std::vector<std::string> Errors;
};

const std::string kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// 1. Kf7 Kh7 (forced) 2. Rh1#.
const std::string kMateInTwo = "7k/8/5K2/8/8/8/8/6R1 w - - 0 1";

TEngineTimeControl Tc(int mode, int seconds, int moves) {
    TEngineTimeControl r;
    r.Mode = static_cast<std::uint8_t>(mode);
    r.Seconds = seconds;
    r.Moves = moves;
    return r;
}

TEST(EngineGameTest, TimeControlsByLevelAndTask) {
    struct Case {
        const char* Name;
        int Level;
        bool Advantage;
        int Count;
        std::vector<TEngineTimeControl> Records;
    } cases[] = {
        {"level 0", 0, false, 0, {Tc(2, 1, 100000)}},
        {"level 1", 1, false, 0, {Tc(2, 2, 100000)}},
        {"level 2", 2, false, 0, {Tc(2, 100, 0), Tc(0, 180, 40)}},
        {"level 3", 3, false, 0, {Tc(2, 100, 0), Tc(0, 180, 40)}},
        {"level 4", 4, false, 0, {Tc(2, 100, 0), Tc(0, 300, 60)}},
        {"level 15", 15, false, 0, {Tc(2, 100, 0), Tc(0, 9000, 40)}},
        {"advantage, 3 replies", 7, true, 3, {Tc(0, 100, 1), Tc(2, 2, 0)}},
        {"advantage, 4 replies", 0, true, 4, {Tc(0, 40, 1), Tc(2, 11, 0)}},
    };
    for (const Case& c : cases) {
        const auto records = EngineTimeControls(c.Level, c.Advantage, c.Count);
        ASSERT_EQ(records.size(), c.Records.size()) << c.Name;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_TRUE(records[i] == c.Records[i]) << c.Name << " record " << i;
            EXPECT_EQ(records[i].Count, 1) << c.Name;
            EXPECT_EQ(records[i].Flags[0] + records[i].Flags[1], 0) << c.Name;
        }
    }

    // Sent before each search: the configuration's 4500 reads as level 2.
    EngineRig e(GameText("e-free", "P(10)", kStart, "*"));
    e.rig.cfg.TEngThinkInt = 4500;
    ASSERT_TRUE(e.Start("e-free"));
    e.rig.Drop("e2", "e4");
    ASSERT_EQ(e.engine.Searches.size(), 1u);
    ASSERT_EQ(e.engine.Records.size(), 2u);
    EXPECT_TRUE(e.engine.Records[0] == Tc(2, 100, 0));
    EXPECT_TRUE(e.engine.Records[1] == Tc(0, 180, 40));
}

TEST(EngineGameTest, MateTaskEnds) {
    struct Case {
        const char* Name;
        std::string Fen;
        std::vector<std::pair<std::string, std::string>> Moves;  // the pupil's, each answered
        std::string Message;
        bool AnswerButton;
        int Points;
    } cases[] = {
        {"mate on the second move", kMateInTwo, {{"f6", "f7"}, {"g1", "h1"}}, "End of exercise", false, 10},
        {"two moves without mate",
         kMateInTwo,
         {{"f6", "f7"}, {"g1", "g2"}},
         "Your solution is not the best. Press button to see the quickest one.",
         true,
         0},
        {"stalemating move",
         "7k/5Q2/8/6K1/8/8/8/8 w - - 0 1",
         {{"g5", "g6"}},
         "Stalemate! Your solution is not the best. Press button to see the quickest one.",
         true,
         0},
        {"drawn position",
         "7k/8/8/8/8/8/1r6/K7 w - - 0 1",
         {{"a1", "b2"}},
         "DRAW! Your solution is not the best. Press button to see the quickest one.",
         true,
         0},
    };
    for (const Case& c : cases) {
        EngineRig e(GameText("e-m2", "P(10) +V2 ", c.Fen, "*"));
        e.engine.Replies = {{"h8h7", 0}};
        ASSERT_TRUE(e.Start("e-m2")) << c.Name;
        EXPECT_EQ(e.rig.view.Message, "Your move...") << c.Name;
        EXPECT_TRUE(e.rig.time.Enabled()) << c.Name;
        for (const auto& [from, to] : c.Moves) e.Move(from.c_str(), to.c_str());
        EXPECT_EQ(e.rig.run->Finished, 1) << c.Name;
        EXPECT_EQ(e.rig.view.Message, c.Message) << c.Name;
        EXPECT_EQ(e.rig.view.ButtonShown, c.AnswerButton) << c.Name;
        if (c.AnswerButton) {
            EXPECT_EQ(e.rig.view.ButtonText, "&Answer") << c.Name;
        }
        EXPECT_EQ(e.rig.run->Points, c.Points) << c.Name;
        const TResultSlot* slot = e.rig.user.ResultSlot(1);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->Points, c.Points) << c.Name;
        EXPECT_GT(slot->Time, 0) << c.Name;
        EXPECT_EQ(e.rig.view.Answer, c.Points > 0 ? 1 : 0) << c.Name;
    }
}

// Advantage (100, 300): the pupil pushes pawns, the engine answers with
// pawn moves; its fifth reply carries the score of the case.
TEST(EngineGameTest, AdvantageChecks) {
    const char* pupil[][2] = {{"a2", "a3"}, {"b2", "b3"}, {"c2", "c3"}, {"d2", "d3"}, {"e2", "e3"},
                              {"f2", "f3"}, {"g2", "g3"}, {"h2", "h3"}, {"a3", "a4"}, {"b3", "b4"}};
    const char* engine[] = {"a7a6", "b7b6", "c7c6", "d7d6", "e7e6", "f7f6", "g7g6", "h7h6", "a6a5", "b6b5"};
    struct Case {
        const char* Name;
        std::vector<int> Scores;  // of the replies in turn
        bool BookFirst;
        int Replies;  // pupil moves made (each answered)
        int Finished;
        std::string Message;
        int Points;
        int Answer;
    } cases[] = {
        {"lost",
         {0, 0, 0, 0, -50},
         false,
         5,
         1,
         "You have lost your positional advantage! Press button to see the solution.",
         0,
         0},
        {"won",
         {0, 0, 0, 0, -350},
         false,
         5,
         1,
         "Well done! You have utilized your positional advantage",
         10,
         1},
        {"goes on, checked five replies later",
         {0, 0, 0, 0, -200, -50, -50, -50, -50, -350},
         false,
         10,
         1,
         "Well done! You have utilized your positional advantage",
         10,
         1},
        {"goes on between the checks",
         {0, 0, 0, 0, -200, -50, -50, -50, -50},
         false,
         9,
         0,
         "Your move...",
         0,
         -1},
        {"a book reply does not count",
         {0, 0, 0, 0, -50},
         true,
         6,
         1,
         "You have lost your positional advantage! Press button to see the solution.",
         0,
         0},
    };
    for (const Case& c : cases) {
        EngineRig e(GameText("e-adv", "P(10) +A(100,300)", kStart, "*"));
        if (c.BookFirst) e.book.Moves[PositionKey(vqchess::test::FenAfter("a2a3"))] = "a7a6";
        int next = 0;
        for (std::size_t i = c.BookFirst ? 1 : 0; i < std::size(engine) && next < int(c.Scores.size()); ++i)
            e.engine.Replies.push_back({engine[i], c.Scores[static_cast<std::size_t>(next++)]});
        ASSERT_TRUE(e.Start("e-adv")) << c.Name;
        for (int i = 0; i < c.Replies; ++i) {
            if (i == (c.BookFirst ? 5 : 4)) {
                // The fifth engine reply is searched deeper.
                ASSERT_GE(e.engine.Records.size(), 2u) << c.Name;
                e.rig.Drop(pupil[i][0], pupil[i][1]);
                const auto n = e.engine.Records.size();
                EXPECT_TRUE(e.engine.Records[n - 2] == Tc(0, 40, 1)) << c.Name;
                EXPECT_TRUE(e.engine.Records[n - 1] == Tc(2, 11, 0)) << c.Name;
                e.Reply();
            } else {
                e.Move(pupil[i][0], pupil[i][1]);
            }
        }
        EXPECT_EQ(e.engine.Searches.size(), c.Scores.size()) << c.Name;
        EXPECT_EQ(e.rig.run->Finished, c.Finished) << c.Name;
        EXPECT_EQ(e.rig.view.Message, c.Message) << c.Name;
        EXPECT_EQ(e.rig.run->Points, c.Points) << c.Name;
        EXPECT_EQ(e.rig.view.Answer, c.Answer) << c.Name;
        EXPECT_EQ(e.rig.view.ButtonShown, c.Points == 0 && c.Finished) << c.Name;
    }
}

TEST(EngineGameTest, BookAnswersAtOnce) {
    EngineRig e(GameText("e-book", "P(10)", kStart, "*"));
    e.book.Moves[PositionKey(vqchess::test::FenAfter("e2e4"))] = "c7c5";
    ASSERT_TRUE(e.Start("e-book"));
    e.rig.Drop("e2", "e4");
    EXPECT_TRUE(e.engine.Searches.empty());
    EXPECT_FALSE(e.engineTimer.Enabled());
    EXPECT_TRUE(e.rig.time.Enabled());  // the run clock runs on
    EXPECT_FALSE(e.Busy);
    EXPECT_EQ(e.Line(), (std::vector<std::string>{"e2e4", "c7c5"}));
    EXPECT_EQ(e.rig.view.BoardText(), "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR");
    // The time control went out all the same.
    EXPECT_EQ(e.engine.Records.size(), 1u);

    // A book answer that is no legal move, or the null move of a choice
    // without weights, falls through to the search.
    for (const vqchess::TMoveCode bad :
         {vqchess::NullMove, vqchess::TMoveCode::FromBytes(0x44, 0, 0x04, 1)}) {
        EngineRig f(GameText("e-book", "P(10)", kStart, "*"));
        f.book.Raw[PositionKey(vqchess::test::FenAfter("e2e4"))] = bad;
        ASSERT_TRUE(f.Start("e-book"));
        f.rig.Drop("e2", "e4");
        EXPECT_EQ(f.engine.Searches.size(), 1u);
        EXPECT_EQ(f.Line(), (std::vector<std::string>{"e2e4"}));
        EXPECT_EQ(f.rig.view.Message, "Computer's move...");
        EXPECT_TRUE(f.Busy);
    }
}

TEST(EngineGameTest, TakeBackMakeMoveAndRefusedDrops) {
    EngineRig e(GameText("e-free", "P(10)", kStart, "*"));
    e.engine.Replies = {{"e7e6", 0}, {"d7d6", 0}, {"g8f6", 0}, {"b8c6", 0}};
    ASSERT_TRUE(e.Start("e-free"));
    e.Move("e2", "e3");
    e.Move("d2", "d3");
    ASSERT_EQ(e.Line(), (std::vector<std::string>{"e2e3", "e7e6", "d2d3", "d7d6"}));

    // Back to the position after 1... e6 in the list; a new move replaces
    // the rest of the line.
    e.rig.view.SelectAddress(2);
    e.rig.view.Answer = 1;
    e.rig.Drop("g1", "f3");
    EXPECT_EQ(e.rig.view.Answer, -1);
    EXPECT_EQ(e.engine.Searches.back(), e.Fen());
    e.Reply();
    EXPECT_EQ(e.Line(), (std::vector<std::string>{"e2e3", "e7e6", "g1f3", "g8f6"}));
    EXPECT_EQ(e.rig.view.BoardText(), "rnbqkb1r/pppp1ppp/4pn2/8/8/4PN2/PPPP1PPP/RNBQKB1R");

    // A drop while the engine thinks does nothing.
    e.game->btMakeMoveClick();  // the engine moves for the pupil's side here
    ASSERT_TRUE(e.engineTimer.Enabled());
    const std::string thinking = e.rig.view.BoardText();
    e.rig.Drop("b1", "c3");
    EXPECT_EQ(e.rig.view.BoardText(), thinking);
    EXPECT_EQ(e.Line().size(), 4u);
    e.engine.Replies.front().Move = "b1c3";
    e.Reply();
    EXPECT_EQ(e.Line(), (std::vector<std::string>{"e2e3", "e7e6", "g1f3", "g8f6", "b1c3"}));

    // The engine played the pupil's side: it answers for its own at once,
    // so the board never waits for nobody; then the pupil's drop is taken.
    EXPECT_TRUE(e.engineTimer.Enabled());
    EXPECT_EQ(e.engine.Searches.back(), e.Fen());
    EXPECT_EQ(e.rig.view.Message, "Computer's move...");
    e.engine.Replies = {{"b8c6", 0}};
    e.Reply();
    EXPECT_EQ(e.rig.view.Message, "Your move...");
    e.engine.Replies = {{"a7a6", 0}};
    e.Move("a2", "a3");
    EXPECT_EQ(e.Line(),
              (std::vector<std::string>{"e2e3", "e7e6", "g1f3", "g8f6", "b1c3", "b8c6", "a2a3", "a7a6"}));

    // The book answers "Make move" for the pupil's side, the engine its own.
    e.book.Moves[PositionKey(e.Fen())] = "h2h3";
    e.engine.Replies = {{"h7h6", 0}};
    e.game->btMakeMoveClick();
    EXPECT_TRUE(e.engineTimer.Enabled());
    e.Reply();
    EXPECT_EQ(e.Line().size(), 10u);
    EXPECT_EQ(e.Line().back(), "h7h6");
    EXPECT_EQ(e.rig.view.Message, "Your move...");

    // The pupil's side to move: a drop of the other side does nothing.
    e.rig.Drop("c6", "a5");
    EXPECT_EQ(e.Line().size(), 10u);

    // "Make move" in the middle of the line cuts it first.
    e.rig.view.SelectAddress(1);
    e.engine.Replies = {{"d7d5", 0}};
    e.game->btMakeMoveClick();
    EXPECT_EQ(e.Line(), (std::vector<std::string>{"e2e3"}));
    e.Reply();
    EXPECT_EQ(e.Line(), (std::vector<std::string>{"e2e3", "d7d5"}));
}

TEST(EngineGameTest, MateByTheEngineThenMouseDown) {
    // 1. Ne4 Ra1#.
    EngineRig e(GameText("e-free", "P(10)", "r5k1/8/8/8/8/2N5/6PP/7K w - - 0 1", "*"));
    e.engine.Replies = {{"a8a1", 0}};
    ASSERT_TRUE(e.Start("e-free"));
    e.Move("c3", "e4");
    EXPECT_EQ(e.rig.run->Finished, 0);  // no move limit below 100: the run stays open
    EXPECT_EQ(e.rig.view.Message, "Mate");
    EXPECT_EQ(e.rig.view.Answer, 0);
    e.rig.view.Message.clear();
    e.rig.view.Answer = -1;
    e.rig.run->CellMouseDown(Sq("g2"), e.rig.view.At("g2"));
    EXPECT_EQ(e.rig.run->Dragging, 0);
    EXPECT_EQ(e.rig.view.Message, "Mate");
    EXPECT_EQ(e.rig.view.Answer, 0);
    // "Make move" has no move to make after the mate.
    e.game->btMakeMoveClick();
    EXPECT_EQ(e.engine.Searches.size(), 1u);
    EXPECT_TRUE(e.Errors.empty());
}

TEST(EngineGameTest, StopBeforeLoadAndEngineClock) {
    EngineRig e(GameText("e-free", "P(10)", kStart, "*") + GameText("e-two", "P(10)", kStart, "*"));
    e.engine.Replies = {{"e7e5", 0}};
    ASSERT_TRUE(e.Start("e-free"));
    e.rig.Drop("e2", "e4");
    ASSERT_TRUE(e.engineTimer.Enabled());
    ASSERT_TRUE(e.Start("e-two"));
    EXPECT_FALSE(e.engineTimer.Enabled());
    EXPECT_EQ(e.engine.Idles, 1);
    EXPECT_FALSE(e.Busy);
    e.engine.Answer();
    e.game->TimerEngineTimeTimer();  // a tick left over takes nothing
    EXPECT_TRUE(e.Line().empty());
    EXPECT_EQ(e.EngineTime, "0:00:00");

    struct Tick {
        int Ticks;
        const char* Shown;
    } ticks[] = {{59, "0:00:59"}, {60, "0:01:00"}, {3600, "1:00:00"}, {3661, "1:01:01"}};
    for (const Tick& t : ticks) {
        EngineRig c(GameText("e-free", "P(10)", kStart, "*"));
        ASSERT_TRUE(c.Start("e-free"));
        c.rig.Drop("e2", "e4");
        for (int i = 0; i < t.Ticks; ++i) c.game->TimerEngineTimeTimer();
        EXPECT_EQ(c.EngineTime, t.Shown) << t.Ticks;
        EXPECT_TRUE(c.engineTimer.Enabled());
        EXPECT_FALSE(c.rig.time.Enabled());  // the run clock waits meanwhile
    }
}

TEST(EngineGameTest, OwnPositionComputerFirst) {
    for (const bool invert : {false, true}) {
        EngineRig e(GameText("e-free", "P(10)", kStart, "*"));
        e.rig.cfg.InvertBlack = invert;
        e.rig.view.OwnPositionFen = kStart;
        e.rig.view.OwnComputerFirst = true;
        e.engine.Replies = {{"d2d4", 0}};
        ASSERT_TRUE(e.Start("Your own position 1111"));
        EXPECT_EQ(e.rig.run->MaxPoints, 0);
        ASSERT_EQ(e.engine.Searches.size(), 1u);
        EXPECT_EQ(PositionKey(e.engine.Searches[0]), PositionKey(kStart));
        EXPECT_EQ(e.rig.view.Inverted, invert);
        e.Reply();
        EXPECT_EQ(e.rig.view.Message, "Your move...");
        EXPECT_EQ(e.rig.run->PupilIsWhite, 0);
        e.engine.Replies = {{"c2c4", 0}};
        e.Move("d7", "d5");
        EXPECT_EQ(e.Line(), (std::vector<std::string>{"d2d4", "d7d5", "c2c4"}));
        e.rig.run->FinishExercise();
        const TResultSlot* slot = e.rig.user.ResultSlot(1);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->Time, 0);
    }
}

TEST(EngineGameTest, EngineFailures) {
    // Not started: the pupil is told instead of "Computer's move...", the
    // exercise stays loaded.
    {
        EngineRig e(GameText("e-free", "P(10)", kStart, "*"));
        e.engine.Stopped = true;
        ASSERT_TRUE(e.Start("e-free"));
        e.rig.Drop("e2", "e4");
        EXPECT_EQ(e.Errors, (std::vector<std::string>{"Cannot start engine Crafty."}));
        EXPECT_NE(e.rig.view.Message, "Computer's move...");
        EXPECT_TRUE(e.engine.Searches.empty());
        EXPECT_EQ(e.rig.run->Finished, 0);
        EXPECT_FALSE(e.engineTimer.Enabled());
        EXPECT_FALSE(e.Busy);
    }
    // The program ends during the search, or replies with no legal move:
    // the wait ends once, the game stays as it was.
    for (const bool illegal : {false, true}) {
        EngineRig e(GameText("e-free", "P(10)", kStart, "*"));
        e.engine.Replies = {{"e7e4", 0}};
        ASSERT_TRUE(e.Start("e-free"));
        e.rig.Drop("e2", "e4");
        ASSERT_TRUE(e.Busy);
        if (illegal)
            e.engine.Answer();
        else
            e.engine.Stopped = true;
        for (int i = 0; i < 3; ++i) e.game->TimerEngineTimeTimer();
        EXPECT_EQ(e.Errors, (std::vector<std::string>{"Cannot start engine Crafty."})) << illegal;
        EXPECT_FALSE(e.engineTimer.Enabled()) << illegal;
        EXPECT_FALSE(e.Busy) << illegal;
        EXPECT_EQ(e.engine.Idles, 1) << illegal;
        EXPECT_FALSE(e.rig.view.MessageShown) << illegal;  // no "Computer's move..." left
        EXPECT_EQ(e.Line(), (std::vector<std::string>{"e2e4"})) << illegal;
        EXPECT_EQ(e.rig.view.BoardText(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR") << illegal;
    }
}

}  // namespace

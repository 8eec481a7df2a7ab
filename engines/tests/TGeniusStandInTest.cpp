// The Genius adapter over the stand-in library and stockfish: a mate in one,
// an analysis paused, resumed and aborted, a long search stopped without running out the
// stop's waits, no program of ours left behind, two engines at once, a ponder
// miss, and a game against the Tiger stand-in.
#include <filesystem>

#include "FakeEngine.h"
#include "engines/TGeniusEngine.h"
#include "engines/TTigerEngine.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "testing/ChildProcesses.h"
#include "testing/RequireTool.h"
#include "testing/TempFolder.h"

using namespace enginetest;
using vqtesting::ChildrenNamed;
using namespace std::chrono_literals;

namespace {

constexpr const char* kStockfish = "/usr/games/stockfish";
constexpr const char* kMate = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

struct StandIn {
    vqtesting::TempFolder folder{"vq-genius-standin"};
    RecordingMonitor monitor;
    TEnginePtr<TGeniusEngine> engine;

    StandIn() {
        engine = TEngine::Create<TGeniusEngine>(vqplatform::ProgramFolder() + "/engines/genius.eng", "Genius",
                                                16, folder.Path());
        EXPECT_TRUE(engine->WaitUntilRunning(kHangBound));
        engine->AttachMonitor(&monitor);
    }
};

bool IsMove(const Recorded& r) {
    return (r.Flags & sfMove) != 0;
}

}  // namespace

TEST(TGeniusStandIn, MateInOneAnalysisAndStop) {
    if (!vqtesting::RequireTool(kStockfish)) return;
    RecordingSink sink;  // outlives the engine
    {
        StandIn s;
        s.engine->PostSetDepth(6);
        s.engine->PostSetBoard(kMate);
        s.engine->PostGo();
        ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return IsMove(r) || (r.Flags & sfResult); }));
        bool found = false;
        for (const Recorded& r : s.monitor.Reports())
            if (IsMove(r)) {
                EXPECT_EQ(MoveText(r.Move), "h5f7");
                found = true;
            }
        EXPECT_TRUE(found);

        s.monitor.Clear();
        s.engine->PostSetBoard("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        s.engine->PostCommand(cmAnalyze);
        ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) && r.HasLine; }));
        EXPECT_EQ(ChildrenNamed("stockfish"), 1);
        // Paused, the library's thread waits in its next report; resumed, it goes on.
        TGeniusShared& shared = s.engine->Shared();
        s.engine->Pause();
        {
            std::unique_lock lock(shared.Mutex);
            EXPECT_TRUE(shared.Changed.wait_for(lock, kHangBound, [&] { return shared.Holding; }));
        }
        s.monitor.Clear();
        s.engine->Resume();
        ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) && r.HasLine; }));
        // The analysis has no end of its own: only the abort can end it.
        const auto until = std::chrono::steady_clock::now() + kHangBound;
        s.engine->PostCommand(cmAbort);
        while (s.engine->IsBusy() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(s.engine->IsBusy());
        std::this_thread::sleep_for(100ms);
        for (const Recorded& r : s.monitor.Reports()) EXPECT_FALSE(IsMove(r)) << MoveText(r.Move);

        // A long search (10 s); the stop ends it: neither of the stop's
        // waits (the engine thread's, the library thread's) runs out, so
        // the library is unloaded and the stop takes less than the two.
        s.monitor.Clear();
        s.engine->PostSetTime(10);
        s.engine->PostGo();
        ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) != 0; }));
        const auto begin = std::chrono::steady_clock::now();
        s.engine->Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, TEngine::kStopWait + TGeniusEngine::kEndWait);
        EXPECT_FALSE(sink.Contains("engine thread still busy"));
        EXPECT_FALSE(sink.Contains("genius engine thread did not end"));
        EXPECT_TRUE(sink.Contains("genius engine dll unloaded"));
    }
    EXPECT_EQ(ChildrenNamed("stockfish"), 0);
}

namespace {

// Until the monitor holds the count of moves and results.
bool WaitForMoves(const RecordingMonitor& monitor, std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + kHangBound;
    while (std::chrono::steady_clock::now() < until) {
        std::size_t n = 0;
        for (const Recorded& r : monitor.Reports()) n += IsMove(r) || (r.Flags & sfResult);
        if (n >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

// Two Genius engines at once, each with a program of its own.
TEST(TGeniusStandIn, TwoEnginesAnalyseAtOnce) {
    if (!vqtesting::RequireTool(kStockfish)) return;
    {
        StandIn first, second;
        for (StandIn* s : {&first, &second}) {
            s->engine->PostSetBoard(kMate);
            s->engine->PostCommand(cmAnalyze);
        }
        for (StandIn* s : {&first, &second})
            ASSERT_TRUE(
                s->monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) && r.HasLine; }));
        EXPECT_EQ(ChildrenNamed("stockfish"), 2);
    }
    EXPECT_EQ(ChildrenNamed("stockfish"), 0);
}

// A ponder miss: after its move the engine ponders on the reply it expects;
// another reply stops that search, and the engine answers the move played.
TEST(TGeniusStandIn, PonderMiss) {
    if (!vqtesting::RequireTool(kStockfish)) return;
    StandIn s;
    s.engine->PostCommand(cmPonder, 1);
    s.engine->PostSetDepth(10);  // deep enough for a variation that holds a reply
    s.engine->PostGo();
    ASSERT_TRUE(WaitForMoves(s.monitor, 1));
    TLine game;
    std::vector<TMoveCode> moves;
    for (const Recorded& r : s.monitor.Reports())
        if (IsMove(r)) moves.push_back(r.Move);
    ASSERT_EQ(moves.size(), 1u);
    game.AddRebuiltMove(moves[0]);
    // It ponders: its state, and lines after its move.
    s.monitor.Clear();
    ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) && r.HasLine; }));
    EXPECT_EQ(s.engine->Shared().State(), gsPondering);
    TMoveCode expected;
    {
        std::lock_guard lock(s.engine->Shared().Mutex);
        expected = s.engine->Shared().ExpectedReply;
    }
    ASSERT_FALSE(vqchess::MoveIsNull(expected));
    // Any other legal reply.
    TMoveCode other = vqchess::NullMove;
    for (const char* text : {"a7a6", "h7h6", "b7b6"}) {
        other = MoveOn(game, text);
        if (vqchess::MoveToSquare(other) != vqchess::MoveToSquare(expected)) break;
    }
    ASSERT_TRUE(game.IsLegalMove(vqchess::MoveFromSquare(other), vqchess::MoveToSquare(other)));
    game.AddRebuiltMove(other);
    s.engine->PostCommand(cmMove, other);
    ASSERT_TRUE(WaitForMoves(s.monitor, 1));
    moves.clear();
    for (const Recorded& r : s.monitor.Reports())
        if (IsMove(r)) moves.push_back(r.Move);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(game.IsLegalMove(vqchess::MoveFromSquare(moves[0]), vqchess::MoveToSquare(moves[0])))
        << MoveText(moves[0]);
}

// Forty plies against the Tiger stand-in on a {60 s, 40 moves} control with
// 6 s left to the side to move: every move legal; the Genius engine ponders
// after its own moves and stops pondering at each reply, expected or not.
// The clocks run on wall time and each engine sees its opponent's clock run
// while the move travels through the test and the other engine: the side
// not to move gets the whole period, so that a loaded machine cannot make
// its flag fall (an engine rightly reports that as a result).
TEST(TGeniusStandIn, PlaysTheTigerStandIn) {
    if (!vqtesting::RequireTool(kStockfish)) return;
    StandIn genius;
    genius.engine->PostCommand(cmPonder, 1);
    vqtesting::TempFolder tigerFolder("vq-genius-tiger");
    std::filesystem::copy_file(vqplatform::ProgramFolder() + "/engines/libtiger.so",
                               tigerFolder / "libtiger.so");
    RecordingMonitor tigerMonitor;
    auto tiger = TEngine::Create<TTigerEngine>(tigerFolder / "Tiger.dll", "Tiger", 16, tigerFolder.Path());
    ASSERT_TRUE(tiger->WaitUntilRunning(kHangBound));
    tiger->AttachMonitor(&tigerMonitor);
    TTimeControl control;
    control.Mode = tcPeriods;
    control.Count = 1;
    control.Periods[0] = {60, 40, 0};
    // Seconds left: few to the side to move, keeping the searches short.
    auto setClocks = [](TEngine& e, bool whiteToMove) {
        e.PostCommand(cmTimeWhite, whiteToMove ? 6 : 60);
        e.PostCommand(cmTimeBlack, whiteToMove ? 60 : 6);
    };
    for (TEngine* e : {static_cast<TEngine*>(genius.engine.get()), static_cast<TEngine*>(tiger.get())}) {
        e->PostTimeControl(control);
        setClocks(*e, true);
    }
    TLine game;
    int hits = 0, misses = 0, ponderLines = 0;
    genius.engine->PostGo();
    for (int ply = 0; ply < 40; ++ply) {
        if (!game.HasLegalMove(game.SideToMove())) break;
        const bool geniusMoves = ply % 2 == 0;
        RecordingMonitor& mover = geniusMoves ? genius.monitor : tigerMonitor;
        const std::size_t count = static_cast<std::size_t>(ply / 2 + 1);
        ASSERT_TRUE(WaitForMoves(mover, count)) << "ply " << ply;
        std::vector<TMoveCode> moves;
        for (const Recorded& r : mover.Reports())
            if (IsMove(r)) moves.push_back(r.Move);
        if (moves.size() < count) break;  // a result ended the game
        const TMoveCode move = moves[count - 1];
        ASSERT_TRUE(game.IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move)))
            << "ply " << ply << " " << MoveText(move);
        game.AddRebuiltMove(move);
        if (!geniusMoves) {
            // Lines reported since the Genius engine's own move are its pondering.
            const std::vector<Recorded> reports = genius.monitor.Reports();
            for (auto r = reports.rbegin(); r != reports.rend() && !IsMove(*r); ++r)
                ponderLines += (r->Flags & sfLine) != 0;
            std::lock_guard lock(genius.engine->Shared().Mutex);
            const TMoveCode expected = genius.engine->Shared().ExpectedReply;
            const bool hit = vqchess::MoveFromSquare(expected) == vqchess::MoveFromSquare(move) &&
                             vqchess::MoveToSquare(expected) == vqchess::MoveToSquare(move);
            (hit ? hits : misses) += 1;
        }
        TEngine& other = geniusMoves ? static_cast<TEngine&>(*tiger) : static_cast<TEngine&>(*genius.engine);
        if (ply + 1 < 40) {
            setClocks(other, game.SideToMove() == vqchess::White);
            other.PostCommand(cmMove, move);
        }
    }
    EXPECT_GE(game.LastPly(), 10);
    EXPECT_GT(ponderLines, 0);
    RecordProperty("ponder_hits", hits);
    RecordProperty("ponder_misses", misses);
    tiger->Stop();
}

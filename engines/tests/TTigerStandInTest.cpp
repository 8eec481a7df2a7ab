// The Tiger adapter over the stand-in library and stockfish: a mate in one,
// an analysis, a game against fairymax through the WinBoard adapter, the
// hash table saved and loaded, and a stop that runs out none of its waits
// and leaves no program of ours behind.
#include <filesystem>
#include <fstream>

#include "TigerFixture.h"
#include "engines/TWinboardEngine.h"
#include "testing/ChildProcesses.h"
#include "testing/RequireTool.h"

using namespace enginetest;
using vqtesting::ChildrenNamed;
using namespace std::chrono_literals;

namespace {

constexpr const char* kStockfish = "/usr/games/stockfish";
constexpr const char* kMate = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

// The stand-in copied into a folder of the test's own, so that its hash
// file lands there.
struct StandIn {
    vqtesting::TempFolder folder{"vq-standin"};
    RecordingMonitor monitor;
    TEnginePtr<TTigerEngine> engine;

    StandIn() {
        std::filesystem::copy_file(vqplatform::ProgramFolder() + "/engines/libtiger.so",
                                   folder / "libtiger.so");
        engine = TEngine::Create<TTigerEngine>(folder / "Tiger.dll", "Tiger", 16, folder.Path());
        EXPECT_TRUE(engine->WaitUntilRunning(kHangBound));
        engine->AttachMonitor(&monitor);
    }
};

bool IsMove(const Recorded& r) {
    return (r.Flags & sfMove) != 0;
}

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

TEST(TTigerStandIn, MateInOneAndAnalysis) {
    if (!vqtesting::RequireTool(kStockfish)) return;
    StandIn s;
    s.engine->PostSetDepth(6);
    s.engine->PostSetBoard(kMate);
    s.engine->PostGo();
    ASSERT_TRUE(
        s.monitor.WaitFor([](const Recorded& r) { return r.Flags == 0x186 || (r.Flags & sfResult); }));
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
    ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return r.Flags == 0x3D && r.HasLine; }));
    s.engine->PostCommand(cmAbort);
    std::this_thread::sleep_for(100ms);
    for (const Recorded& r : s.monitor.Reports()) EXPECT_FALSE(IsMove(r)) << MoveText(r.Move);
}

TEST(TTigerStandIn, PlaysFairymax) {
    if (!vqtesting::RequireTool({kStockfish, "/usr/games/fairymax"})) return;
    DebugRecord debug;
    StandIn tiger;
    vqtesting::TempFolder folder("vq-tiger-wb");
    std::ofstream(folder / "Engines.ini")
        << "[fairymax]\r\nParameters=\r\nSendCommandInterval=10\r\nLogToFile=1\r\n"
        << "LogFileName=" << (folder / "lines.log") << "\r\n";
    RecordingMonitor fairyMonitor;
    auto fairy = TEngine::Create<TWinboardEngine>("/usr/games/fairymax", "fairymax", 0, folder.Path());
    ASSERT_TRUE(fairy->WaitUntilRunning(kHangBound));
    // The adapter leaves a WinBoard program at idle priority once started:
    // work of normal priority filling the processors would starve it for as
    // long as it lasts. In this game it plays at its opponent's priority.
    fairy->SetPriority(0);
    fairy->AttachMonitor(&fairyMonitor);
    TTimeControl control;
    control.Mode = tcPeriods;
    control.Count = 1;
    control.Periods[0] = {60, 40, 0};
    // Few seconds left to the side to move keep the searches short. Each
    // engine counts its opponent's clock on wall time while the move travels
    // through the test and the other engine: that side keeps the whole
    // period, or a loaded machine makes its flag fall (rightly reported).
    // The WinBoard program plays White: the adapter words the clocks as
    // "time" and "otim" by the side it last searched for, which the
    // program's first search as Black would find the wrong way round.
    auto setClocks = [](TEngine& e, bool whiteToMove) {
        e.PostCommand(cmTimeWhite, whiteToMove ? 6 : 60);
        e.PostCommand(cmTimeBlack, whiteToMove ? 60 : 6);
    };
    for (TEngine* e : {static_cast<TEngine*>(tiger.engine.get()), static_cast<TEngine*>(fairy.get())}) {
        e->PostTimeControl(control);
        setClocks(*e, true);
    }
    TLine game;
    // A program starting on a loaded machine may lose lines that reach it
    // before it reads its input: the game starts once it has answered.
    const auto until = std::chrono::steady_clock::now() + kHangBound;
    for (bool up = false; !up;) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "fairymax never answered";
        std::ifstream in(folder / "lines.log");
        for (std::string line; std::getline(in, line) && !up;)
            up = line.rfind("<< pong ", 0) == 0 || line.find("done=1") != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fairy->PostGo();
    for (int ply = 0; ply < 40; ++ply) {
        if (!game.HasLegalMove(game.SideToMove())) break;
        RecordingMonitor& mover = ply % 2 == 0 ? fairyMonitor : tiger.monitor;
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
        TEngine& other = ply % 2 == 0 ? static_cast<TEngine&>(*tiger.engine) : static_cast<TEngine&>(*fairy);
        if (ply + 1 < 40) {
            setClocks(other, game.SideToMove() == vqchess::White);
            other.PostCommand(cmMove, move);
        }
    }
    EXPECT_GE(game.LastPly(), 10);
    fairy->Stop();
}

TEST(TTigerStandIn, HashTableAndStop) {
    if (!vqtesting::RequireTool(kStockfish)) return;
    RecordingSink sink;  // outlives the engine
    StandIn s;
    const std::string saved = s.folder / "saved.ht";
    s.engine->PostCommand(cmSaveHT, saved);
    s.engine->PostCommand(cmLoadHT, saved);
    const std::string broken = s.folder / "broken.ht";
    std::ofstream(broken) << "not a hash table\n";
    s.engine->PostCommand(cmLoadHT, broken);
    ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return r.Flags == sfError; }));
    EXPECT_TRUE(std::filesystem::exists(saved));
    int errors = 0;
    for (const Recorded& r : s.monitor.Reports()) errors += r.Flags == sfError;
    EXPECT_EQ(errors, 1);  // only the broken file

    // A long search (10 s), then the stop ends it: neither of the stop's
    // waits (the engine thread's, the worker's) runs out, so the library is
    // released and the stop takes less than the two.
    s.engine->PostSetTime(10);
    s.engine->PostGo();
    ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return r.Flags == 0x3D; }));
    EXPECT_EQ(ChildrenNamed("stockfish"), 1);
    const auto begin = std::chrono::steady_clock::now();
    s.engine->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, TEngine::kStopWait + TTigerEngine::kWorkerWait);
    EXPECT_FALSE(sink.Contains("engine thread still busy"));
    EXPECT_FALSE(sink.Contains("tiger engine thread did not end"));
    EXPECT_TRUE(sink.Contains("tiger engine thread terminated"));
    EXPECT_EQ(ChildrenNamed("stockfish"), 0);
}

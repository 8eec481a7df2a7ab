// The Genius adapter over the stand-in library and stockfish: a mate in one,
// an analysis stopped within its bound, a long search stopped within its
// bound, and no program of ours left behind.
#include <dirent.h>
#include <unistd.h>

#include <fstream>

#include "FakeEngine.h"
#include "engines/TGeniusEngine.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "testing/RequireTool.h"
#include "testing/TempFolder.h"

using namespace enginetest;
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

// Processes whose parent is this program and whose name is the program's.
int ChildrenNamed(const std::string& name) {
    int count = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    while (const dirent* e = ::readdir(proc.get())) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size()) continue;
        const std::string comm = text.substr(open + 1, close - open - 1);
        const char state = text[close + 2];
        const long parent = std::stol(text.substr(close + 4));
        if (comm == name && parent == ::getpid() && state != 'Z') ++count;
    }
    return count;
}

bool IsMove(const Recorded& r) {
    return (r.Flags & sfMove) != 0;
}

}  // namespace

TEST(TGeniusStandIn, MateInOneAnalysisAndStop) {
    if (!vqtesting::RequireTool(kStockfish)) return;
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
        const auto start = std::chrono::steady_clock::now();
        s.engine->PostCommand(cmAbort);
        while (s.engine->IsBusy() && std::chrono::steady_clock::now() - start < 5s)
            std::this_thread::sleep_for(5ms);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
        std::this_thread::sleep_for(100ms);
        for (const Recorded& r : s.monitor.Reports()) EXPECT_FALSE(IsMove(r)) << MoveText(r.Move);

        // A long search; the engine stops within its bound.
        s.monitor.Clear();
        s.engine->PostSetTime(10);
        s.engine->PostGo();
        ASSERT_TRUE(s.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) != 0; }));
        const auto begin = std::chrono::steady_clock::now();
        s.engine->Stop();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 1500ms);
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

// Two Genius engines at once, each with its own program: a 40-ply game on
// a {60 s, 40 moves} control with 2 s left on each clock; Black ponders
// after its own moves and stops pondering at each move of White.
TEST(TGeniusStandIn, TwoEnginesPlayFortyPlies) {
    if (!vqtesting::RequireTool(kStockfish)) return;
    StandIn white, black;
    black.engine->PostCommand(cmPonder, 1);
    TTimeControl control;
    control.Mode = tcPeriods;
    control.Count = 1;
    control.Periods[0] = {60, 40, 0};
    for (TEngine* e :
         {static_cast<TEngine*>(white.engine.get()), static_cast<TEngine*>(black.engine.get())}) {
        e->PostTimeControl(control);
        e->PostCommand(cmTimeWhite, 2);
        e->PostCommand(cmTimeBlack, 2);
    }
    TLine game;
    white.engine->PostGo();
    for (int ply = 0; ply < 40; ++ply) {
        if (!game.HasLegalMove(game.SideToMove())) break;
        StandIn& mover = ply % 2 == 0 ? white : black;
        const std::size_t count = static_cast<std::size_t>(ply / 2 + 1);
        ASSERT_TRUE(WaitForMoves(mover.monitor, count)) << "ply " << ply;
        std::vector<TMoveCode> moves;
        for (const Recorded& r : mover.monitor.Reports())
            if (IsMove(r)) moves.push_back(r.Move);
        if (moves.size() < count) break;  // a result ended the game
        const TMoveCode move = moves[count - 1];
        ASSERT_TRUE(game.IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move)))
            << "ply " << ply << " " << MoveText(move);
        game.AddRebuiltMove(move);
        StandIn& other = ply % 2 == 0 ? black : white;
        if (ply + 1 < 40) {
            other.engine->PostCommand(cmTimeWhite, 2);
            other.engine->PostCommand(cmTimeBlack, 2);
            other.engine->PostCommand(cmMove, move);
        }
    }
    EXPECT_GE(game.LastPly(), 10);
    EXPECT_EQ(ChildrenNamed("stockfish"), 2);
}

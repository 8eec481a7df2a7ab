// The engine monitor over real engines of each kind: the two library
// stand-ins (over stockfish), phalanx as a WinBoard program and fairymax as
// Crafty. Each finds the mate in one, a depth-1 search of the starting
// position gives a legal move, and no program of ours is left afterwards.
#include <chrono>
#include <thread>

#include "FakeEngine.h"
#include "engines/TEngineMonitor.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "testing/ChildProcesses.h"
#include "testing/RequireTool.h"

using namespace enginetest;
using vqtesting::ChildrenNamed;
using namespace std::chrono_literals;

namespace {

constexpr const char* kMate = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Until the monitor's search has ended.
bool WaitForMove(const TEngineMonitor& monitor, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (monitor.Searching()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

struct Kind {
    int kind;
    std::string path;
    const char* tool;     // the program the test needs
    const char* process;  // the child it leaves while it runs
};

std::vector<Kind> Kinds() {
    const std::string engines = vqplatform::ProgramFolder() + "/engines/";
    return {
        {0, engines + "libtiger.so", "/usr/games/stockfish", "stockfish"},
        {1, engines + "genius.eng", "/usr/games/stockfish", "stockfish"},
        {2, "/usr/games/phalanx", "/usr/games/phalanx", "phalanx"},
        {3, "/usr/games/fairymax", "/usr/games/fairymax", "fairymax"},
    };
}

// A started WinBoard program (kinds 2 and 3) is left at idle priority, which
// work of normal priority on a loaded machine starves: here it runs as the
// library engines' programs do.
void AtNormalPriority(const TEngineMonitor& monitor, int kind) {
    if (kind >= 2) monitor.Engine()->SetPriority(0);
}

}  // namespace

TEST(TEngineMonitorReal, MateInOneAndADepthOneMove) {
    DebugRecord debug;
    for (const Kind& k : Kinds()) {
        if (!vqtesting::RequireTool(k.tool)) continue;
        const std::string what = "kind " + std::to_string(k.kind);
        {
            TEngineMonitor monitor({k.kind, k.path, 1, 0, 3});
            ASSERT_FALSE(monitor.Failed()) << what;
            AtNormalPriority(monitor, k.kind);
            ASSERT_TRUE(monitor.StartSearch(kMate)) << what;
            ASSERT_TRUE(WaitForMove(monitor, 60s)) << what;
            EXPECT_EQ(MoveText(monitor.BestMove()), "h5f7") << what;
            EXPECT_FALSE(monitor.Searching()) << what;
            EXPECT_NE(monitor.ReportedFlags() & sfMove, 0) << what;
        }
        EXPECT_EQ(ChildrenNamed(k.process), 0) << what;
        {
            TEngineMonitor monitor({k.kind, k.path, 1, 0, 1});
            ASSERT_FALSE(monitor.Failed()) << what;
            AtNormalPriority(monitor, k.kind);
            ASSERT_TRUE(monitor.StartSearch(kStart)) << what;
            ASSERT_TRUE(WaitForMove(monitor, 60s)) << what;
            TLine start;
            const TMoveCode move = monitor.BestMove();
            EXPECT_TRUE(start.IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move)))
                << what << " " << MoveText(move);
        }
        EXPECT_EQ(ChildrenNamed(k.process), 0) << what;
    }
}

// A program that cannot be started fails the monitor at once, each kind;
// what the adapter tells of it is told once, the monitor adds nothing.
TEST(TEngineMonitorReal, MissingProgramFailsAtOnce) {
    int shown = 0;
    SetShowErrorHook([&](std::string_view caption, std::string_view) {
        EXPECT_EQ(caption, "GetLastError");
        ++shown;
    });
    const std::string engines = vqplatform::ProgramFolder() + "/engines/";
    for (int kind = 0; kind < 4; ++kind) {
        shown = 0;
        const auto begin = std::chrono::steady_clock::now();
        TEngineMonitor monitor({kind, engines + "no-such-engine", 1, 0, 3});
        EXPECT_TRUE(monitor.Failed()) << kind;
        // Failed by the start's failure, not by running out the start's bound.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, TEngineMonitor::kStartBound) << kind;
        EXPECT_LE(shown, 1) << kind;
        if (kind >= 2) {
            EXPECT_EQ(shown, 1) << kind;
        }
    }
    SetShowErrorHook({});
}

// The WinBoard adapter with real engine programs from the distribution;
// each test skips when its program is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "chess/TLine.h"
#include "engines/TWinboardEngine.h"
#include "testing/TempFolder.h"

using namespace vqengines;
using namespace std::chrono_literals;

namespace {

class MoveMonitor : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        std::lock_guard lock(mutex_);
        if (info.Flags & sfMove) moves_.push_back(info.Move);
        if (info.Flags == 0x3D) ++variations_;
        if (info.Flags & sfResult) results_.push_back(info.ResultKind);
        changed_.notify_all();
    }
    bool WaitForMove(std::size_t count, std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return moves_.size() >= count; });
    }
    std::vector<vqchess::TMoveCode> Moves() {
        std::lock_guard lock(mutex_);
        return moves_;
    }
    int Variations() {
        std::lock_guard lock(mutex_);
        return variations_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<vqchess::TMoveCode> moves_;
    std::vector<std::uint8_t> results_;
    int variations_ = 0;
};

struct Program {
    const char* name;
    const char* path;
    const char* parameters;
    int kind;  // 2 TWinboardEngine, 3 TCrafty
};

TEnginePtr<> StartProgram(const Program& p, vqtesting::TempFolder& folder, MoveMonitor& monitor) {
    {
        std::ofstream ini(folder / "Engines.ini");
        ini << "[" << p.name << "]\r\nParameters=" << p.parameters << "\r\nSendCommandInterval=10\r\n";
    }
    TEnginePtr<> engine;
    if (p.kind == 3)
        engine = TEngine::Create<TCrafty>(p.path, p.name, 0, folder.Path());
    else
        engine = TEngine::Create<TWinboardEngine>(p.path, p.name, 0, folder.Path());
    engine->AttachMonitor(&monitor);
    return engine;
}

// A position loaded and a search started: the engine answers with a legal move.
TEST(TWinboardReal, LegalMoveAfterLoadedPosition) {
    const Program programs[] = {
        {"fairymax", "/usr/games/fairymax", "", 2},
        {"phalanx", "/usr/games/phalanx", "", 3},
        {"gnuchess", "/usr/games/gnuchess", "-x", 3},
    };
    const char* fens[] = {"r3k2r/ppp2ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP2PPP/R3K2R b KQkq - 0 8",
                          "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4"};
    int ran = 0;
    for (const Program& p : programs) {
        if (!std::filesystem::exists(p.path)) continue;
        for (int f = 0; f < 2; ++f) {
            // fairymax takes the edit block, which cannot carry castling rights; gnuchess has no edit.
            if (p.kind == 2 && std::string(p.name) == "gnuchess") continue;
            ++ran;
            vqtesting::TempFolder folder("vq-wbreal");
            MoveMonitor monitor;
            auto engine = StartProgram(p, folder, monitor);
            ASSERT_TRUE(engine->WaitUntilRunning(10s)) << p.name;
            engine->PostSetDepth(3);
            auto line = std::make_unique<vqchess::TLine>();
            ASSERT_EQ(line->SetFEN(fens[f]), 1);
            vqchess::TLine check;
            check.SetFEN(fens[f]);
            engine->PostLoad(std::move(line));
            engine->PostGo();
            ASSERT_TRUE(monitor.WaitForMove(1, 20s)) << p.name << " " << fens[f];
            const vqchess::TMoveCode move = monitor.Moves().front();
            EXPECT_TRUE(check.IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move)))
                << p.name << " " << CoordinateMoveText(move);
            if (f == 1) {
                EXPECT_EQ(CoordinateMoveText(move), "h5f7") << p.name;
            }
            engine->Stop();
        }
    }
    if (ran == 0) GTEST_SKIP() << "no WinBoard engine installed";
}

// Two engines play each other: every move of each is legal and relayed to the other.
TEST(TWinboardReal, TwoEnginesPlayAGame) {
    const Program white{"gnuchess", "/usr/games/gnuchess", "-x", 2};
    const Program black{"fairymax", "/usr/games/fairymax", "", 2};
    if (!std::filesystem::exists(white.path) || !std::filesystem::exists(black.path))
        GTEST_SKIP() << "gnuchess or fairymax not installed";
    vqtesting::TempFolder fw("vq-wbw"), fb("vq-wbb");
    MoveMonitor mw, mb;
    auto ew = StartProgram(white, fw, mw);
    auto eb = StartProgram(black, fb, mb);
    ASSERT_TRUE(ew->WaitUntilRunning(10s));
    ASSERT_TRUE(eb->WaitUntilRunning(10s));
    TTimeControl control;  // 60 s for 40 moves: "level 40 1 0"
    control.Mode = tcPeriods;
    control.Count = 1;
    control.Periods[0] = {60, 40, 0};
    ew->PostTimeControl(control);
    eb->PostTimeControl(control);
    vqchess::TLine game;
    constexpr int kPlies = 6;
    ew->PostGo();
    for (int ply = 0; ply < kPlies; ++ply) {
        MoveMonitor& mover = ply % 2 == 0 ? mw : mb;
        TEngine& other = ply % 2 == 0 ? *eb : *ew;
        ASSERT_TRUE(mover.WaitForMove(static_cast<std::size_t>(ply / 2 + 1), 20s)) << "ply " << ply;
        const vqchess::TMoveCode move = mover.Moves()[static_cast<std::size_t>(ply / 2)];
        ASSERT_TRUE(game.IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move)))
            << "ply " << ply << " " << CoordinateMoveText(move);
        game.AddRebuiltMove(move);
        other.PostCommand(cmMove, move);
    }
    ew->Stop();
    eb->Stop();
}

}  // namespace

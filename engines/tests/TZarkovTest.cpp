// The DDE engine against the stand-in program bin/dde_engine: the pokes each
// operation sends as the program logs them, the reading of its advise
// lines, the start with its bound, the close, one engine per process, and
// real play over stockfish and against fairymax.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "engines/EngineDebug.h"
#include "engines/TWinboardEngine.h"
#include "engines/TZarkov.h"
#include "engines/tests/LineFromMoves.h"
#include "testing/Files.h"
#include "testing/RequireTool.h"
#include "testing/TempFolder.h"

using namespace vqengines;
using namespace std::chrono_literals;

namespace {

const char* const kMateFen = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

class Moves : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        std::lock_guard lock(mutex_);
        flags_.push_back(info.Flags);
        if (info.Flags & sfMove) moves_.push_back(CoordinateMoveText(info.Move));
        changed_.notify_all();
    }
    bool WaitForCount(std::size_t count, std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return moves_.size() >= count; });
    }
    std::vector<std::string> All() {
        std::lock_guard lock(mutex_);
        return moves_;
    }
    std::vector<std::uint16_t> Flags() {
        std::lock_guard lock(mutex_);
        return flags_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> moves_;
    std::vector<std::uint16_t> flags_;
};

// The debug lines of the test's engines.
class DebugLines {
public:
    DebugLines() {
        SetDebugSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~DebugLines() {
        SetDebugSink({});
        if (::testing::Test::HasFailure())
            for (const std::string& line : lines_) std::printf("debug: %s\n", line.c_str());
    }
    std::vector<std::string> All() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    int Count(const std::string& line) {
        const auto all = All();
        return static_cast<int>(std::count(all.begin(), all.end(), line));
    }
    int CountStarting(const std::string& prefix) {
        int n = 0;
        for (const std::string& line : All()) n += line.rfind(prefix, 0) == 0;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A program folder with Engines.ini giving the stand-in its options, and a
// private folder for the conversation sockets.
struct DdeProgram {
    vqtesting::TempFolder folder{"vq-dde-engine"};
    std::string log = folder / "pokes.log";
    std::string rules = folder / "rules.txt";
    std::string oldRuntime;
    bool hadRuntime = false;

    explicit DdeProgram(const std::string& options = "", const std::string& ruleText = "") {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = old, hadRuntime = true;
        ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
        std::ofstream(rules) << ruleText;
        std::ofstream(folder / "Engines.ini")
            << "[ZARKOV]\r\nParameters=--log " << log << " --reply " << rules << options << "\r\n";
    }
    ~DdeProgram() {
        if (hadRuntime)
            ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    TEnginePtr<TZarkov> Create() {
        return TEngine::Create<TZarkov>(vqtesting::BinaryPath("bin/dde_engine"), "ZARKOV", 0, folder.Path());
    }
    // The pokes logged (the program's own "# " lines left out), and the offers.
    std::vector<std::string> Pokes(bool offers = false) const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (offers ? line.rfind("# offer ", 0) == 0 : line.rfind("# ", 0) != 0) lines.push_back(line);
        return lines;
    }
    bool Logged(const std::string& wanted) const {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line == wanted) return true;
        return false;
    }
    bool WaitForPokes(std::size_t count, std::chrono::milliseconds bound = 5s) const {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (Pokes().size() < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

std::unique_ptr<vqchess::TLine> Game(const std::string& fen, std::initializer_list<const char*> moves) {
    return enginetest::LineFromMoves(fen, moves);
}

vqchess::TMoveCode MoveOn(const std::string& fen, const char* text) {
    auto line = Game(fen, {});
    vqchess::TMoveCode move;
    EXPECT_TRUE(line->ParseSquarePair(text, move)) << text;
    return move;
}

TEST(TZarkov, OperationsSendTheirCommands) {
    DdeProgram setup("", "start_think\tthinking\n");
    DebugLines debug;
    auto engine = setup.Create();
    ASSERT_TRUE(engine->WaitUntilRunning(15s));
    // The start: the two init pokes, each one text with its terminating
    // zero, and the program's "ply 0" read before the engine runs.
    EXPECT_EQ(setup.Pokes(), (std::vector<std::string>{"init Zclient", "init"}));
    EXPECT_EQ(debug.Count("Engine ZARKOV did not say it is ready"), 0);
    const std::string setUp = "4k3/8/8/8/8/8/4P3/4K3 b - - 0 40";
    const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::string afterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    struct Case {
        const char* name;
        std::function<void(TZarkov&)> post;
        std::vector<std::string> sent;
    } const cases[] = {
        {"NewGame", [](TZarkov& e) { e.PostCommand(cmNew); }, {"new_game"}},
        {"SetTime", [](TZarkov& e) { e.PostSetTime(5); }, {"set_options analysis_time 5"}},
        {"SetDepth 0", [](TZarkov& e) { e.PostSetDepth(0); }, {"set_options fixed_depth 20"}},
        {"SetDepth 7", [](TZarkov& e) { e.PostSetDepth(7); }, {"set_options fixed_depth 7"}},
        {"SetBoard", [](TZarkov& e) { e.PostSetBoard(kMateFen); }, {std::string("set_position ") + kMateFen}},
        {"LoadGame",
         [](TZarkov& e) {
             e.PostLoad(Game("", {"e2e4", "e7e5"}));
         },
         {"new_game", "set_history e4 e5 ", "set_ply 2"}},
        {"LoadGame set up",
         [&](TZarkov& e) { e.PostLoad(Game(setUp, {"e8d7"})); },
         {"set_position " + setUp, "set_history Kd7 ", "set_ply 1"}},
        {"Go", [](TZarkov& e) { e.PostGo(); }, {"start_think"}},
        {"Abort", [](TZarkov& e) { e.PostCommand(cmAbort); }, {"abort_search"}},
        {"MoveNow", [](TZarkov& e) { e.PostCommand(cmForce); }, {"end_search"}},
        {"PlayMove",
         [&](TZarkov& e) {
             e.PostCommand(cmNew);
             e.PostCommand(cmMove, MoveOn(start, "e2e4"));
         },
         {"new_game", "make_move e2e4"}},
        {"AddMove",
         [&](TZarkov& e) { e.PostCommand(cmAddMove, MoveOn(afterE4, "g8f6")); },
         {"make_move Ng8f6"}},
        {"GoToPly", [](TZarkov& e) { e.PostCommand(cmGoto, 3); }, {"set_ply 3"}},
        {"Undo", [](TZarkov& e) { e.PostCommand(cmUndo); }, {"back"}},
        // The WinBoard clock, level and ponder lines have no reader here.
        {"nothing queued",
         [](TZarkov& e) {
             e.PostCommand(cmTimeWhite, 300);
             e.PostCommand(cmPonder, 1);
             e.PostCommand(cmAnalyze);
             e.PostCommand(cmNew);
         },
         {"new_game"}},
    };
    for (const Case& c : cases) {
        const std::size_t before = setup.Pokes().size();
        c.post(*engine);
        ASSERT_TRUE(setup.WaitForPokes(before + c.sent.size())) << c.name;
        std::this_thread::sleep_for(30ms);  // nothing more follows
        const std::vector<std::string> all = setup.Pokes();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  c.sent)
            << c.name;
    }
    engine->Stop();
}

TEST(TZarkov, ReadsTheProgramsAdviseLines) {
    DebugLines debug;
    // Lines of 100 bytes: a megabyte, far more than the pipe holds.
    const std::string padding(90, 'x');
    const std::string many = "start_think\tline {n} " + padding + "\t10000\nstart_think\tmove e7e5\n";
    struct Case {
        const char* name;
        std::string rules;
        bool moves;
    } const cases[] = {
        {"move line", "start_think\tmove e7e5\n", true},
        {"dots line", "start_think\t12... e7e5\n", true},
        {"invalid move", "start_think\tmove e7e9\n", false},
        // More than the pipe holds: none lost, none out of order.
        {"10,000 lines", many, true},
    };
    for (const Case& c : cases) {
        DdeProgram setup("", c.rules);
        Moves monitor;
        auto engine = setup.Create();
        engine->AttachMonitor(&monitor);
        ASSERT_TRUE(engine->WaitUntilRunning(15s)) << c.name;
        engine->PostLoad(Game("", {"e2e4"}));
        ASSERT_TRUE(engine->PostGo());
        if (c.moves) {
            // A megabyte of lines read one by one takes seconds on a loaded
            // machine under the sanitizer.
            ASSERT_TRUE(monitor.WaitForCount(1, 40s)) << c.name;
            EXPECT_EQ(monitor.All(), std::vector<std::string>{"e7e5"}) << c.name;
        } else {
            const auto until = std::chrono::steady_clock::now() + 5s;
            while (debug.Count("move e7e9 seems to be invalid") == 0 &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            EXPECT_EQ(debug.Count("move e7e9 seems to be invalid"), 1);
            std::this_thread::sleep_for(50ms);
        }
        engine->Stop();
        // Nothing else: the one move, or no move and one illegal-move error.
        int errors = 0;
        for (std::uint16_t flags : monitor.Flags()) {
            EXPECT_EQ(flags & (sfResult | (c.moves ? sfError : sfMove)), 0) << c.name;
            if (flags & sfError) ++errors;
        }
        EXPECT_EQ(errors, c.moves ? 0 : 1) << c.name;
    }
    std::vector<std::string> lines;
    for (const std::string& line : debug.All())
        if (line.rfind("Output: line ", 0) == 0) lines.push_back(line);
    ASSERT_EQ(lines.size(), 10000u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] != "Output: line " + std::to_string(i + 1) + " " + padding) {
            ADD_FAILURE() << "line " << i + 1 << " read as " << lines[i];
            break;
        }
}

}  // namespace

namespace {

bool Gone(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == -1 && errno == ESRCH;
}

TEST(TZarkov, ConnectsOnTheFirstOfferedConversation) {
    DdeProgram setup(" --accept-after 5");
    DebugLines debug;
    auto engine = setup.Create();
    ASSERT_TRUE(engine->WaitUntilRunning(15s));
    EXPECT_EQ(setup.Pokes(true),
              (std::vector<std::string>{"# offer 1 refused", "# offer 2 refused", "# offer 3 refused",
                                        "# offer 4 refused", "# offer 5 refused", "# offer 6 accepted"}));
    EXPECT_EQ(debug.Count("DDE Connect: DMLERR_NO_ERROR"), 1);
    ASSERT_TRUE(setup.WaitForPokes(2));
    engine->Stop();
}

TEST(TZarkov, ProgramThatNeverOffersIsGivenUp) {
    DdeProgram setup(" --silent");
    DebugLines debug;
    // 100 attempts in at most 1 s here; 1,000 in 10 s by default.
    TZarkov::SetConnectLimits(100, 1000ms);
    // Given up by these limits, before the default bound would run out.
    const auto begin = std::chrono::steady_clock::now();
    auto engine = setup.Create();
    pid_t pid = -1;
    while (!engine->WaitUntilRunning(5ms) && !engine->Failed()) {
        if (engine->ProgramPid() > 0) pid = engine->ProgramPid();
        ASSERT_LT(std::chrono::steady_clock::now() - begin, TZarkov::kConnectBound);
    }
    const auto took = std::chrono::steady_clock::now() - begin;
    TZarkov::SetConnectLimits(0, {});
    EXPECT_TRUE(engine->Failed());
    EXPECT_LT(took, TZarkov::kConnectBound);
    // Given up at the 100th attempt or at the bound, whichever comes first.
    const int attempts = debug.Count("DDE Connect: DMLERR_NO_CONV_ESTABLISHED");
    EXPECT_LE(attempts, 100);
    EXPECT_TRUE(attempts == 100 || took >= 1000ms) << attempts;
    EXPECT_EQ(debug.CountStarting("ZARKOV: engine did not start: its program /"), 1);
    // No child left.
    EXPECT_EQ(engine->ProgramPid(), -1);
    EXPECT_TRUE(Gone(pid)) << pid;
}

TEST(TZarkov, QuitEndsTheConnectLoop) {
    DdeProgram setup(" --silent");
    const auto created = std::chrono::steady_clock::now();
    auto engine = setup.Create();
    pid_t pid = -1;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (pid <= 0 && std::chrono::steady_clock::now() < until) {
        pid = engine->ProgramPid();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(200ms);
    // Destroying the engine while it connects ends the loop: the engine is
    // gone before the connect's bound, counted from its start, runs out.
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - created, TZarkov::kConnectBound);
    EXPECT_TRUE(Gone(pid));
}

TEST(TZarkov, ClosingEndsTheProgram) {
    struct Case {
        const char* name;
        bool stopProgram;  // the program stops answering: a poke stays pending
    } const cases[] = {{"answered", false}, {"pending poke", true}};
    for (const Case& c : cases) {
        DdeProgram setup;
        DebugLines debug;
        auto engine = setup.Create();
        ASSERT_TRUE(engine->WaitUntilRunning(15s)) << c.name;
        ASSERT_TRUE(setup.WaitForPokes(2)) << c.name;
        const pid_t pid = engine->ProgramPid();
        ASSERT_GT(pid, 0);
        if (c.stopProgram) {
            ::kill(pid, SIGSTOP);
            engine->PostCommand(cmNew);
            // The poke is on its way once the engine thread says it sends it.
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (debug.Count(">>[ZARKOV] \"new_game\"") == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(5ms);
            std::this_thread::sleep_for(100ms);
        }
        const auto begin = std::chrono::steady_clock::now();
        engine->Stop();
        const auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_TRUE(Gone(pid)) << c.name;
        EXPECT_EQ(engine->ProgramPid(), -1) << c.name;
        if (c.stopProgram) {
            // At most 100 rounds of 10 ms for the answer, 1000 ms for the program, then
            // it is killed: about 2 s, more on a loaded machine.
            EXPECT_GE(took, 900ms) << c.name;
            EXPECT_LT(took, 6s) << c.name;
            EXPECT_EQ(debug.Count("Engine ZARKOV still runs; it is ended"), 1) << c.name;
            // The close in Stop counts the poke unanswered. When the engine
            // thread of a loaded machine outlasts Stop's wait for it, the
            // program is ended first and the destructor's close sees the
            // conversation end instead.
            engine.reset();
            EXPECT_EQ(debug.Count("1 transactions of ZARKOV unanswered") +
                          debug.Count("Engine ZARKOV has ended the conversation"),
                      1)
                << c.name;
        } else {
            // The program ends with its conversation. Whether it is gone
            // before the adapter's second runs out is not asked: in the
            // sanitizer build its exit-time leak check alone can take that
            // long on a loaded machine.
            EXPECT_LT(took, 3s) << c.name;
            EXPECT_TRUE(setup.Logged("# last conversation ended")) << c.name;
        }
    }
}

TEST(TZarkov, ProgramEndIsOneGeneralError) {
    DdeProgram setup;
    Moves monitor;
    auto engine = setup.Create();
    engine->AttachMonitor(&monitor);
    ASSERT_TRUE(engine->WaitUntilRunning(15s));
    ::kill(engine->ProgramPid(), SIGKILL);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (engine->Started() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(engine->Started());
    std::this_thread::sleep_for(100ms);
    const auto flags = monitor.Flags();
    EXPECT_EQ(std::count_if(flags.begin(), flags.end(), [](std::uint16_t f) { return (f & sfError) != 0; }),
              1);
    engine->Stop();
}

TEST(TZarkov, OneDdeEngineAtATime) {
    DdeProgram setup;
    DebugLines debug;
    auto first = setup.Create();
    ASSERT_TRUE(first->WaitUntilRunning(15s));
    {
        auto second = setup.Create();
        EXPECT_FALSE(second->WaitUntilRunning(5s));
        EXPECT_TRUE(second->Failed());
        EXPECT_EQ(debug.Count("Engine ZARKOV not started: another DDE engine runs in this program"), 1);
    }
    // The first still answers.
    ASSERT_TRUE(setup.WaitForPokes(2));
    first->PostCommand(cmNew);
    ASSERT_TRUE(setup.WaitForPokes(3));
    EXPECT_EQ(setup.Pokes().back(), "new_game");
    first.reset();
    // Once it is gone another may start.
    auto third = setup.Create();
    EXPECT_TRUE(third->WaitUntilRunning(15s));
}

TEST(TZarkov, MateInOneOverStockfish) {
    if (!vqtesting::RequireTool("/usr/games/stockfish")) return;
    DdeProgram setup;
    Moves monitor;
    auto engine = setup.Create();
    engine->AttachMonitor(&monitor);
    ASSERT_TRUE(engine->WaitUntilRunning(15s));
    engine->PostSetDepth(5);
    engine->PostSetBoard(kMateFen);
    engine->PostGo();
    ASSERT_TRUE(monitor.WaitForCount(1, 20s));
    EXPECT_EQ(monitor.All(), std::vector<std::string>{"h5f7"});
}

// Twenty plies against fairymax through the WinBoard adapter: every move
// each side reports is legal in the game.
TEST(TZarkov, PlaysAgainstFairymax) {
    if (!vqtesting::RequireTool("/usr/games/stockfish") || !vqtesting::RequireTool("/usr/games/fairymax"))
        return;
    DdeProgram setup;
    Moves zarkovMoves, fairyMoves;
    auto zarkov = setup.Create();
    zarkov->AttachMonitor(&zarkovMoves);
    vqtesting::TempFolder fairyFolder("vq-fairy");
    std::ofstream(fairyFolder / "Engines.ini") << "[fairymax]\r\nParameters=\r\nSendCommandInterval=10\r\n";
    auto fairy = TEngine::Create<TWinboardEngine>("/usr/games/fairymax", "fairymax", 0, fairyFolder.Path());
    fairy->AttachMonitor(&fairyMoves);
    ASSERT_TRUE(zarkov->WaitUntilRunning(15s));
    ASSERT_TRUE(fairy->WaitUntilRunning(15s));
    fairy->SetPriority(0);  // not idle: a loaded machine would starve it
    zarkov->PostSetDepth(3);
    fairy->PostSetDepth(2);
    zarkov->PostCommand(cmNew);
    fairy->PostCommand(cmNew);
    vqchess::TLine game;
    zarkov->PostGo();
    constexpr int kPlies = 20;
    for (int ply = 0; ply < kPlies; ++ply) {
        const bool white = ply % 2 == 0;
        Moves& mover = white ? zarkovMoves : fairyMoves;
        const std::size_t count = static_cast<std::size_t>(ply / 2 + 1);
        if (!game.HasLegalMove(game.SideToMove())) break;
        ASSERT_TRUE(mover.WaitForCount(count, 30s)) << "ply " << ply;
        const std::string text = mover.All()[count - 1];
        vqchess::TMoveCode move;
        ASSERT_TRUE(ReadCoordinateMove(game, text, move)) << "ply " << ply << " " << text;
        game.AddRebuiltMove(move);
        if (white) {
            fairy->PostCommand(cmMove, move);
        } else {
            zarkov->PostCommand(cmMove, move);
            zarkov->PostGo();
        }
    }
    EXPECT_EQ(game.LastPly() - game.FirstPly() + 1, kPlies);
    zarkov->Stop();
    fairy->Stop();
}

}  // namespace

// The WinBoard adapter with real engine programs from the distribution;
// each case skips when its program is not installed. Engines that do not
// depend on each other run side by side, so the waits overlap.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/TLine.h"
#include "engines/TWinboardEngine.h"
#include "engines/tests/LineFromMoves.h"
#include "testing/RequireTool.h"
#include "testing/TempFolder.h"

using namespace vqengines;
using namespace std::chrono_literals;

namespace {

struct Event {
    std::uint16_t Flags;
    vqchess::TMoveCode Move;
    std::int32_t Depth;
    std::uint8_t Result, Error;
};

class EventMonitor : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        std::lock_guard lock(mutex_);
        events_.push_back({info.Flags, info.Move, info.Depth, info.ResultKind, info.ErrorKind});
        changed_.notify_all();
    }
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& test,
                 std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return test(events_); });
    }
    bool WaitForMove(std::size_t count, std::chrono::milliseconds bound) {
        return WaitFor([&](const std::vector<Event>& e) { return Moves(e).size() >= count; }, bound);
    }
    std::vector<Event> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<vqchess::TMoveCode> Moves() { return Moves(Events()); }
    static std::vector<vqchess::TMoveCode> Moves(const std::vector<Event>& events) {
        std::vector<vqchess::TMoveCode> moves;
        for (const Event& e : events)
            if (e.Flags & sfMove) moves.push_back(e.Move);
        return moves;
    }
    int Count(std::uint16_t flags) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(
            std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.Flags == flags; }));
    }
    bool HasResult(std::uint8_t kind) {
        std::lock_guard lock(mutex_);
        return std::any_of(events_.begin(), events_.end(),
                           [&](const Event& e) { return (e.Flags & sfResult) && e.Result == kind; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

struct Program {
    const char* name;
    const char* path;
    const char* parameters;
    int kind;  // 2 TWinboardEngine, 3 TCrafty
};

const Program kFairymax{"fairymax", "/usr/games/fairymax", "", 2};
const Program kPhalanx{"phalanx", "/usr/games/phalanx", "", 3};
const Program kGnuchess{"gnuchess", "/usr/games/gnuchess", "-x", 3};
const Program kPolyglot{"polyglot", "/usr/games/polyglot", "-noini -ec /usr/games/stockfish", 3};
const Program kSjeng{"sjeng", "/usr/games/sjeng", "", 3};
const Program kHoichess{"hoichess", "/usr/games/hoichess", "-x", 3};
// A UCI program behind the adapter that lets hosts of this protocol use it;
// it takes moves only as "usermove MOVE".
const Program kUci2wb{"uci2wb", "/usr/games/uci2wb", "/usr/games/ethereal-chess", 2};

// Whether the program (and the engine polyglot drives) is installed; a
// missing one skips or fails the test (vqtesting::RequireTool).
bool Installed(const Program& p) {
    if (std::string(p.name) == "polyglot" && !vqtesting::RequireTool("/usr/games/stockfish")) return false;
    if (std::string(p.name) == "uci2wb" && !vqtesting::RequireTool("/usr/games/ethereal-chess")) return false;
    return vqtesting::RequireTool(p.path);
}

// gnuchess needs about 1.6 s of processor time before it takes its first
// command, many times that in wall time on a loaded machine.
constexpr auto kFirstMove = 90s;

// One engine with its program folder and monitor.
struct Running {
    Program program;
    vqtesting::TempFolder folder{"vq-wbreal"};
    EventMonitor monitor;
    TEnginePtr<TWinboardEngine> engine;

    explicit Running(const Program& p, int kind, const std::string& extraIni = "") : program(p) {
        {
            std::ofstream ini(folder / "Engines.ini");
            ini << "[" << p.name << "]\r\nParameters=" << p.parameters << "\r\nSendCommandInterval=10\r\n";
            // The adapter's log of the lines both ways, unless the test names its own.
            if (extraIni.find("LogToFile") == std::string::npos)
                ini << "LogToFile=1\r\nLogFileName=" << (folder / "lines.log") << "\r\n";
            ini << extraIni;
        }
        if (kind == 3)
            engine = TEnginePtr<TWinboardEngine>(
                TEngine::Create<TCrafty>(p.path, p.name, 0, folder.Path()).release());
        else
            engine = TEngine::Create<TWinboardEngine>(p.path, p.name, 0, folder.Path());
        engine->AttachMonitor(&monitor);
        // A started program runs at idle priority until resumed: on a loaded
        // machine it would starve and the waits below run out.
        if (engine->WaitUntilRunning(kFirstMove)) engine->SetPriority(0);
    }
    explicit Running(const Program& p) : Running(p, p.kind) {}
    // 60 s for 40 moves with the seconds left on each clock: 10 s give a
    // search of about 0.25 s.
    void QuickClock(std::int32_t seconds = 10) {
        TTimeControl control;
        control.Mode = tcPeriods;
        control.Count = 1;
        control.Periods[0] = {60, 40, 0};
        engine->PostTimeControl(control);
        engine->PostCommand(cmTimeWhite, seconds);
        engine->PostCommand(cmTimeBlack, seconds);
    }
    // The adapter's log of the lines both ways, shown when a wait fails.
    std::string Lines() {
        std::ifstream in(folder / "lines.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits until the program has answered a ping or ended its features.
    // gnuchess needs about 1.6 s of processor time before it reads its
    // input, many times that in wall time on a loaded machine, and loses
    // what reached it before in one piece: a search is given once it is up.
    // Lines that reached it together stay unread until more input comes:
    // every 2 s the clocks go again, as in WaitForMove.
    bool WaitUntilAnswered(std::chrono::milliseconds bound) {
        const auto begin = std::chrono::steady_clock::now();
        auto nudge = begin + 2s;
        while (std::chrono::steady_clock::now() < begin + bound) {
            std::ifstream in(folder / "lines.log");
            for (std::string line; std::getline(in, line);)
                if (line.rfind("<< pong ", 0) == 0 || line.find("done=1") != std::string::npos) return true;
            if (std::chrono::steady_clock::now() >= nudge) {
                engine->PostCommand(cmTimeWhite, 10);
                engine->PostCommand(cmTimeBlack, 10);
                nudge += 2s;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Waits for the count of moves. gnuchess leaves lines that reach it in
    // one read unread until more input comes, which a loaded machine makes
    // likely: every 2 s without the move the clocks are sent again, as a
    // user interface does before each move.
    // With orResult a result the program reports ends the wait too.
    bool WaitForMove(std::size_t count, std::chrono::milliseconds bound, std::int32_t seconds = 10,
                     bool orResult = false) {
        const auto until = std::chrono::steady_clock::now() + bound;
        auto done = [&](const std::vector<Event>& e) {
            return EventMonitor::Moves(e).size() >= count ||
                   (orResult &&
                    std::any_of(e.begin(), e.end(), [](const Event& x) { return x.Flags & sfResult; }));
        };
        while (!monitor.WaitFor(done, 2s)) {
            if (std::chrono::steady_clock::now() >= until) return false;
            engine->PostCommand(cmTimeWhite, seconds);
            engine->PostCommand(cmTimeBlack, seconds);
        }
        return true;
    }
};

// Stops the engines side by side: programs that ignore the end of their
// input cost their full second only once.
void StopAll(std::vector<std::unique_ptr<Running>>& runs) {
    std::vector<std::thread> stops;
    for (auto& r : runs)
        if (r) stops.emplace_back([&r] { r->engine->Stop(); });
    for (std::thread& t : stops) t.join();
    runs.clear();
}

std::unique_ptr<vqchess::TLine> Position(const char* fen, std::initializer_list<const char*> moves = {}) {
    return enginetest::LineFromMoves(fen, moves);
}

bool Legal(vqchess::TLine& position, vqchess::TMoveCode move) {
    return position.IsLegalMove(vqchess::MoveFromSquare(move), vqchess::MoveToSquare(move));
}

constexpr const char* kMiddle = "r3k2r/ppp2ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP2PPP/R3K2R b KQkq - 0 8";
constexpr const char* kMate = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";

// A loaded position and a search: a legal move, h5f7 for the mate in one,
// thinking lines on the way, and the mate announced by those that do.
TEST(TWinboardReal, LegalMovesFromLoadedPositions) {
    struct Case {
        Program program;
        const char* fen;
        std::int32_t seconds;  // on each clock: 40 give a search of about 1 s
        bool variations;       // thinking lines expected in the search
        bool mateResult;       // "1-0" after its mating move
    };
    // Stockfish spends more than the average on a move. Phalanx ends its
    // search at any input, the "time" line after "go" too: its thinking
    // lines are seen in the long search below.
    // Fairymax takes no setboard: Black to move goes through its edit block.
    const Case cases[] = {
        {kFairymax, kMiddle, 40, false, false}, {kPolyglot, kMiddle, 20, true, false},
        {kPhalanx, kMiddle, 10, false, false},  {kGnuchess, kMiddle, 40, true, false},
        {kSjeng, kMiddle, 10, false, false},    {kFairymax, kMate, 10, false, false},
        {kPolyglot, kMate, 10, false, false},   {kPhalanx, kMate, 10, false, false},
        {kGnuchess, kMate, 10, false, true},    {kSjeng, kMate, 10, false, true},
    };
    std::vector<std::unique_ptr<Running>> runs;
    for (const Case& c : cases) {
        if (!Installed(c.program)) {
            runs.push_back(nullptr);
            continue;
        }
        runs.push_back(std::make_unique<Running>(c.program));
        Running& r = *runs.back();
        if (std::string(c.program.name) == "gnuchess") {
            ASSERT_TRUE(r.WaitUntilAnswered(kFirstMove)) << r.Lines();
        }
        r.QuickClock(c.seconds);
        r.engine->PostLoad(Position(c.fen));
        r.engine->PostGo();
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i]) continue;
        const Case& c = cases[i];
        Running& r = *runs[i];
        const std::string what = std::string(c.program.name) + " " + c.fen;
        ASSERT_TRUE(r.WaitForMove(1, kFirstMove, c.seconds)) << what;
        const vqchess::TMoveCode move = r.monitor.Moves().front();
        auto check = Position(c.fen);
        EXPECT_TRUE(Legal(*check, move)) << what << " " << CoordinateMoveText(move);
        if (c.fen == kMate) {
            EXPECT_EQ(CoordinateMoveText(move), "h5f7") << what;
        }
        if (c.variations) {
            EXPECT_GT(r.monitor.Count(0x3D), 0) << what;
        }
        if (c.mateResult) {
            EXPECT_TRUE(r.monitor.WaitFor(
                [](const std::vector<Event>& e) {
                    return std::any_of(e.begin(), e.end(), [](const Event& x) {
                        return (x.Flags & sfResult) && x.Result == rkWhiteMates;
                    });
                },
                5s))
                << what;
        }
    }
    StopAll(runs);
}

// TCrafty's restart: the program takes back the known move and answers it.
TEST(TWinboardReal, CraftyRestartAnswersTheLastMove) {
    std::vector<std::unique_ptr<Running>> runs;
    for (const Program& p : {kPhalanx, kPolyglot, kFairymax}) {
        if (!Installed(p)) continue;
        runs.push_back(std::make_unique<Running>(p, 3));
        runs.back()->QuickClock();
        runs.back()->engine->PostLoad(Position("", {"e2e4"}));
        runs.back()->engine->PostGo();
    }
    if (runs.empty()) return;
    for (auto& r : runs) {
        ASSERT_TRUE(r->WaitForMove(1, kFirstMove)) << r->program.name;
        auto check = Position("", {"e2e4"});
        const vqchess::TMoveCode move = r->monitor.Moves().front();
        EXPECT_TRUE(Legal(*check, move)) << r->program.name << " " << CoordinateMoveText(move);
    }
}

// Analysis gives thinking lines and no move until "exit"; a forced move
// ends a long search at once.
TEST(TWinboardReal, PolyglotAnalyzesAndMovesWhenForced) {
    if (!Installed(kPolyglot)) return;
    Running r(kPolyglot);
    r.engine->PostCommand(cmAnalyze);
    ASSERT_TRUE(r.monitor.WaitFor(
        [](const std::vector<Event>& e) {
            return std::count_if(e.begin(), e.end(), [](const Event& x) { return x.Flags == 0x3D; }) >= 3;
        },
        20s));
    EXPECT_TRUE(r.monitor.Moves().empty());
    r.engine->PostCommand(cmAbort);
    r.engine->PostSetDepth(0);  // 10,000 minutes for 60 moves
    r.engine->PostGo();
    std::this_thread::sleep_for(300ms);
    const auto forced = std::chrono::steady_clock::now();
    r.engine->PostCommand(cmForce);
    // The search has 10,000 minutes: the move is the force's. It came
    // within the forced answer's bound, or the engine would have reported
    // an error when the bound ran out; the force itself was not held back
    // for long before that wait began.
    ASSERT_TRUE(r.monitor.WaitForMove(1, 10s));
    for (const Event& e : r.monitor.Events()) EXPECT_FALSE(e.Flags & sfError) << std::hex << e.Flags;
    EXPECT_LT(std::chrono::steady_clock::now() - forced, 2 * TWinboardEngine::kForcedAnswerBound);
    auto check = Position("");
    EXPECT_TRUE(Legal(*check, r.monitor.Moves().front()));
}

// Without a clock no "time" line follows "go": phalanx thinks aloud until
// told to move now.
TEST(TWinboardReal, PhalanxThinksUntilForced) {
    if (!Installed(kPhalanx)) return;
    Running r(kPhalanx);
    r.engine->PostSetDepth(0);  // 10,000 minutes for 60 moves
    r.engine->PostLoad(Position(kMiddle));
    r.engine->PostGo();
    ASSERT_TRUE(r.monitor.WaitFor(
        [](const std::vector<Event>& e) {
            return std::any_of(e.begin(), e.end(), [](const Event& x) { return x.Flags == 0x3D; });
        },
        kFirstMove));
    r.engine->PostCommand(cmForce);
    ASSERT_TRUE(r.monitor.WaitForMove(1, 30s));
    auto check = Position(kMiddle);
    EXPECT_TRUE(Legal(*check, r.monitor.Moves().front()));
}

// A depth limit holds for search after search; a Values section sent after
// the display name changed replaces it.
TEST(TWinboardReal, FairymaxKeepsItsDepth) {
    if (!Installed(kFairymax)) return;
    Running r(kFairymax, 2, "Values=Shallow\r\n[Shallow]\r\nsd=2\r\n");
    // The clock must not cut a search on a loaded machine: 10,000 minutes first.
    r.engine->PostSetDepth(0);
    r.engine->PostSetDepth(5);
    auto deepest = [&](std::size_t search) {
        // The deepest thinking line between move search - 1 and move search.
        int depth = 0;
        std::size_t moves = 0;
        for (const Event& e : r.monitor.Events()) {
            if (e.Flags & sfMove) ++moves;
            if (e.Flags == 0x3D && moves == search) depth = std::max(depth, e.Depth);
        }
        return depth;
    };
    for (std::size_t search = 0; search < 5; ++search) {
        r.engine->PostGo();
        ASSERT_TRUE(r.monitor.WaitForMove(search + 1, 20s)) << search;
        EXPECT_EQ(deepest(search), 5) << "search " << search;
    }
    r.engine->SetDisplayName("fairymax");
    r.engine->PostGo();
    ASSERT_TRUE(r.monitor.WaitForMove(6, 20s));
    EXPECT_EQ(deepest(5), 2);
}

// Stop ends a searching or idle program within its bound and leaves no
// process, zombie or folder; two children hold only their own pipes.
TEST(TWinboardReal, StopLeavesNothingBehind) {
    if (!Installed(kFairymax) || !Installed(kSjeng)) return;
    Running searching(kFairymax), idle(kSjeng);
    ASSERT_TRUE(searching.engine->WaitUntilRunning(10s));
    ASSERT_TRUE(idle.engine->WaitUntilRunning(10s));
    auto pipes = [](pid_t pid) {
        std::vector<std::string> links;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
            if (target.rfind("pipe:", 0) == 0) links.push_back(target);
        }
        std::sort(links.begin(), links.end());
        links.erase(std::unique(links.begin(), links.end()), links.end());
        return links;
    };
    const auto a = pipes(searching.engine->ChildPid()), b = pipes(idle.engine->ChildPid());
    EXPECT_EQ(a.size(), 2u);  // standard input, and output with error
    EXPECT_EQ(b.size(), 2u);
    for (const std::string& link : a) EXPECT_EQ(std::count(b.begin(), b.end(), link), 0) << link;

    searching.engine->PostSetDepth(0);
    searching.engine->PostGo();
    ASSERT_TRUE(searching.monitor.WaitFor(
        [](const std::vector<Event>& e) {
            return std::any_of(e.begin(), e.end(), [](const Event& x) { return x.Flags == 0x3D; });
        },
        10s));
    for (Running* r : {&searching, &idle}) {
        const pid_t pid = r->engine->ChildPid();
        const std::string folder = r->engine->WorkFolder();
        const auto begin = std::chrono::steady_clock::now();
        r->engine->Stop();
        // About 1 s idle: at most the stop's two waits (the thread's, the
        // program's), each kStopWait, and one more for the kill.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, 3 * TEngine::kStopWait) << r->program.name;
        EXPECT_EQ(::kill(-pid, 0), -1) << r->program.name;
        EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << r->program.name;  // reaped: no zombie
        EXPECT_EQ(errno, ECHILD);
        EXPECT_FALSE(std::filesystem::exists(folder)) << r->program.name;
    }
}

// A program that ends on a command it does not know: the error, then one
// report of its end.
TEST(TWinboardReal, HoichessEndsOnTablebaseCommand) {
    if (!Installed(kHoichess)) return;
    Running r(kHoichess);
    ASSERT_TRUE(r.engine->WaitUntilRunning(10s));
    r.engine->PostCommand(cmEGTB);
    auto errors = [](const std::vector<Event>& e, std::uint8_t kind) {
        return std::count_if(e.begin(), e.end(),
                             [&](const Event& x) { return (x.Flags & sfError) && x.Error == kind; });
    };
    ASSERT_TRUE(
        r.monitor.WaitFor([&](const std::vector<Event>& e) { return errors(e, ekGeneral) > 0; }, 10s));
    std::this_thread::sleep_for(100ms);
    const std::vector<Event> events = r.monitor.Events();
    // The refused command is the program's business, not the host's; its
    // end is one error.
    EXPECT_EQ(errors(events, ekUnknownCommand), 0);
    EXPECT_EQ(errors(events, ekGeneral), 1);
    EXPECT_FALSE(r.engine->Started());
}

// Set-up starts against every program through both adapters: the first reply
// is a move legal in the game, or the clear error of a position the program
// cannot be told; never an illegal move played. VQ_ENGINE_TABLE=1 prints
// the table.
TEST(TWinboardReal, SetUpStartsGiveALegalReplyOrAClearError) {
    const Program programs[] = {kFairymax, kPhalanx, kGnuchess, kPolyglot, kSjeng, kHoichess};
    struct Start {
        const char* name;
        const char* fen;
    } const starts[] = {
        {"Black to move, all rights", "r3k2r/ppp2ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP2PPP/R3K2R b KQkq - 0 8"},
        {"no rights, pieces home", "r3k2r/ppp2ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP2PPP/R3K2R w - - 0 8"},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2"},
        {"halfmove clock 92", "4k3/8/4q3/8/8/4Q3/8/4K3 w - - 92 80"},
    };
    std::string table;
    for (const Start& start : starts) {
        std::vector<std::unique_ptr<Running>> runs;
        std::vector<const char*> adapters;
        for (const Program& p : programs)
            for (const int kind : {2, 3}) {
                if (!Installed(p)) return;
                adapters.push_back(kind == 2 ? "plain" : "crafty");
                runs.push_back(std::make_unique<Running>(p, kind));
                Running& r = *runs.back();
                r.engine->PostSetDepth(2);
                r.engine->PostSetBoard(start.fen);
                r.engine->PostGo();
            }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Running& r = *runs[i];
            const std::string what = std::string(r.program.name) + " " + adapters[i] + " " + start.name;
            auto answered = [](const std::vector<Event>& e) {
                return std::any_of(e.begin(), e.end(),
                                   [](const Event& x) { return (x.Flags & sfMove) || (x.Flags & sfError); });
            };
            // The clocks sent again every 2 s, as in WaitForMove: gnuchess
            // leaves input that reached it in one read unread until more comes.
            const auto until = std::chrono::steady_clock::now() + kFirstMove;
            bool done = r.monitor.WaitFor(answered, 2s);
            while (!done && std::chrono::steady_clock::now() < until) {
                r.engine->PostCommand(cmTimeWhite, 10);
                r.engine->PostCommand(cmTimeBlack, 10);
                done = r.monitor.WaitFor(answered, 2s);
            }
            const std::vector<vqchess::TMoveCode> moves = r.monitor.Moves();
            std::string verdict = "no answer";
            if (!moves.empty()) {
                auto check = Position(start.fen);
                EXPECT_TRUE(Legal(*check, moves.front())) << what << " " << CoordinateMoveText(moves.front());
                verdict = "legal " + CoordinateMoveText(moves.front());
            } else if (done) {
                verdict = "error";
            }
            EXPECT_TRUE(done) << what;
            table += what + "\t" + verdict + "\n";
        }
        StopAll(runs);
    }
    if (const char* t = std::getenv("VQ_ENGINE_TABLE"); t && std::string(t) == "1") std::cout << table;
}

// A legal move of the side to move that is no capture and no promotion
// (a square pair that reads); the null move when there is none.
vqchess::TMoveCode QuietMove(vqchess::TLine& game) {
    for (int from = 0; from < 64; ++from)
        for (int to = 0; to < 64; ++to) {
            const std::string text =
                std::string{static_cast<char>('a' + from % 8), static_cast<char>('1' + from / 8),
                            static_cast<char>('a' + to % 8), static_cast<char>('1' + to / 8)};
            vqchess::TMoveCode move;
            if (game.ParseSquarePair(text, move) && !vqchess::MoveIsCapture(move)) return move;
        }
    return vqchess::NullMove;
}

// fairymax takes no position text. Through both adapters it is given Black
// to move and en passant squares the protocol's way: its reply, and its
// reply to one more move relayed, are legal on the game's board (where the
// en passant capture is the only legal move, it is that capture). Set-ups
// the protocol cannot carry are refused with one error and nothing
// searched; a set-up it can take afterwards is answered with a legal move.
TEST(TWinboardReal, FairymaxTakesSetUpsWithoutPositionText) {
    if (!Installed(kFairymax)) return;
    struct Case {
        const char* name;
        const char* fen;
        const char* only;  // the only legal move; empty: any
    } const cases[] = {
        {"Black to move", kMiddle, ""},
        {"en passant, White to move", "rnbqkbnr/ppppp1pp/8/4Pp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", ""},
        {"en passant the only move of White", "k7/8/4p3/3pP3/8/8/5q2/7K w - d6 0 2", "e5d6"},
        {"en passant the only move of Black", "7k/5Q2/8/8/3Pp3/4P3/8/K7 b - d3 0 2", "e4d3"},
        {"castling rights not as placed", "r3k2r/ppp2ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP2PPP/R3K2R w Kq - 0 8",
         nullptr},
        {"en passant after no legal position", "b3k3/8/8/3pP3/8/5K2/8/8 w - d6 0 2", nullptr},
    };
    const char* taken = "r3k2r/ppp2ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP2PPP/R3K2R w KQkq - 0 8";
    std::vector<std::unique_ptr<Running>> runs;
    std::vector<const Case*> of;
    std::vector<std::string> names;
    for (const Case& c : cases)
        for (const int kind : {2, 3}) {
            runs.push_back(std::make_unique<Running>(kFairymax, kind));
            of.push_back(&c);
            names.push_back(std::string(kind == 2 ? "plain " : "crafty ") + c.name);
            Running& r = *runs.back();
            r.engine->PostSetDepth(0);
            r.engine->PostSetDepth(3);
            r.engine->PostSetBoard(c.fen);
            r.engine->PostGo();
            // Worked off in order: once this level is sent, so is what the
            // commands before it sent.
            r.engine->PostSetTime(7);
        }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Running& r = *runs[i];
        const Case& c = *of[i];
        const std::string& what = names[i];
        if (c.only == nullptr) {
            ASSERT_TRUE(r.monitor.WaitFor(
                [](const std::vector<Event>& e) {
                    return std::any_of(e.begin(), e.end(),
                                       [](const Event& x) { return (x.Flags & sfError) != 0; });
                },
                kFirstMove))
                << what;
            const auto until = std::chrono::steady_clock::now() + kFirstMove;
            while (r.Lines().find(">> level 60 7 0") == std::string::npos &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(20ms);
            const std::string lines = r.Lines();
            ASSERT_NE(lines.find(">> level 60 7 0"), std::string::npos) << what << "\n" << lines;
            EXPECT_EQ(lines.find(">> go"), std::string::npos) << what << "\n" << lines;
            EXPECT_EQ(lines.find(">> edit"), std::string::npos) << what << "\n" << lines;
            r.engine->PostSetBoard(taken);
            r.engine->PostGo();
            ASSERT_TRUE(r.WaitForMove(1, kFirstMove)) << what << "\n" << r.Lines();
            const std::vector<Event> events = r.monitor.Events();
            EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                    [](const Event& e) { return (e.Flags & sfError) != 0; }),
                      1)
                << what;
            auto check = Position(taken);
            EXPECT_TRUE(Legal(*check, r.monitor.Moves().front()))
                << what << " " << CoordinateMoveText(r.monitor.Moves().front());
            continue;
        }
        ASSERT_TRUE(r.WaitForMove(1, kFirstMove)) << what << "\n" << r.Lines();
        auto game = Position(c.fen);
        const vqchess::TMoveCode reply = r.monitor.Moves().front();
        ASSERT_TRUE(Legal(*game, reply)) << what << " " << CoordinateMoveText(reply);
        if (*c.only) {
            EXPECT_EQ(CoordinateMoveText(reply), c.only) << what;
        }
        game->AddRebuiltMove(reply);
        const vqchess::TMoveCode next = QuietMove(*game);
        ASSERT_FALSE(vqchess::MoveIsNull(next)) << what;
        game->AddRebuiltMove(next);
        r.engine->PostCommand(cmMove, next);
        ASSERT_TRUE(r.WaitForMove(2, kFirstMove)) << what << "\n" << r.Lines();
        const vqchess::TMoveCode second = r.monitor.Moves()[1];
        EXPECT_TRUE(Legal(*game, second)) << what << " " << CoordinateMoveText(second) << "\n" << r.Lines();
        for (const Event& e : r.monitor.Events()) EXPECT_FALSE(e.Flags & sfError) << what;
    }
    StopAll(runs);
}

// sjeng after a set-up and moves through both adapters: each reply is a
// move legal in the game (sjeng goes back to the initial position on an
// undo past its set-up, so the restart must not take back a move there).
TEST(TWinboardReal, SjengAnswersAfterASetUpThroughBothAdapters) {
    if (!Installed(kSjeng)) return;
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    std::vector<std::unique_ptr<Running>> runs;
    for (const int kind : {2, 3}) {
        runs.push_back(std::make_unique<Running>(kSjeng, kind));
        runs.back()->QuickClock();
        runs.back()->engine->PostLoad(Position(fen, {"e1g1"}));
        runs.back()->engine->PostGo();
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Running& r = *runs[i];
        const std::string what = i == 0 ? "plain" : "crafty";
        auto game = Position(fen, {"e1g1"});
        ASSERT_TRUE(r.WaitForMove(1, kFirstMove)) << what << "\n" << r.Lines();
        const vqchess::TMoveCode reply = r.monitor.Moves().front();
        ASSERT_TRUE(Legal(*game, reply)) << what << " " << CoordinateMoveText(reply);
        game->AddRebuiltMove(reply);
        // One more move of White's, relayed: answered on the game's board too.
        vqchess::TMoveCode next = vqchess::NullMove;
        for (const char* text : {"d2d3", "d2d4", "b1c3", "h2h3", "a2a3"})
            if (game->ParseSquarePair(text, next)) break;
        ASSERT_FALSE(vqchess::MoveIsNull(next)) << what;
        game->AddRebuiltMove(next);
        r.engine->PostCommand(cmMove, next);
        ASSERT_TRUE(r.WaitForMove(2, 30s)) << what << "\n" << r.Lines();
        const vqchess::TMoveCode second = r.monitor.Moves()[1];
        EXPECT_TRUE(Legal(*game, second)) << what << " " << CoordinateMoveText(second);
        for (const Event& e : r.monitor.Events()) EXPECT_FALSE(e.Flags & sfError) << what;
    }
    StopAll(runs);
}

// Relayed games from a set-up start between pairs of programs, up to 40
// plies, side by side: every move legal in the game, none stale, none
// dropped. The logs show "force" before "setboard" and the pings answered.
// (gnuchess, slow to take its first command on a loaded machine, plays in the
// other tests.)
TEST(TWinboardReal, RelayedGamesFromASetUpStart) {
    const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    const std::pair<Program, Program> pairs[] = {
        {kPhalanx, kSjeng}, {kPolyglot, kHoichess}, {kFairymax, kPhalanx}};
    for (const auto& [w, b] : pairs)
        if (!Installed(w) || !Installed(b)) return;
    auto play = [fen](const Program& w, const Program& b) {
        const std::string what = std::string(w.name) + " - " + b.name;
        vqtesting::TempFolder logs("vq-wblogs");
        const std::string logW = logs / "white.log", logB = logs / "black.log";
        Running white(w, 2, "LogToFile=1\r\nLogFileName=" + logW + "\r\n");
        Running black(b, 2, "LogToFile=1\r\nLogFileName=" + logB + "\r\n");
        for (Running* r : {&white, &black}) {
            r->QuickClock();
            r->engine->PostSetBoard(fen);
        }
        auto game = Position(fen);
        white.engine->PostGo();
        constexpr int kPlies = 40;
        int played = 0;
        for (int ply = 0; ply < kPlies; ++ply) {
            Running& mover = ply % 2 == 0 ? white : black;
            Running& other = ply % 2 == 0 ? black : white;
            if (!game->HasLegalMove(game->SideToMove())) break;
            const std::size_t count = static_cast<std::size_t>(ply / 2 + 1);
            const bool moved = mover.WaitForMove(count, ply < 2 ? kFirstMove : 30s, 10, true);
            EXPECT_TRUE(moved) << what << " ply " << ply;
            if (!moved || mover.monitor.Moves().size() < count) break;  // a result ends it
            // Exactly the moves asked for: none early, none twice.
            EXPECT_EQ(mover.monitor.Moves().size(), count) << what << " ply " << ply;
            const vqchess::TMoveCode move = mover.monitor.Moves()[count - 1];
            EXPECT_TRUE(Legal(*game, move)) << what << " ply " << ply << " " << CoordinateMoveText(move);
            if (!Legal(*game, move)) break;
            game->AddRebuiltMove(move);
            ++played;
            if (ply + 1 < kPlies) other.engine->PostCommand(cmMove, move);
        }
        if (played < 10) {
            std::ifstream in(logB);
            std::stringstream text;
            text << in.rdbuf();
            ADD_FAILURE() << what << " black log:\n" << text.str();
        }
        white.engine->Stop();
        black.engine->Stop();
        for (const std::string& log : {logW, logB}) {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            const std::string t = text.str();
            const std::size_t setboard = t.find(">> setboard ");
            if (setboard != std::string::npos) {
                EXPECT_LT(t.find(">> force"), setboard) << what << " " << log;
                const std::size_t ping = t.find(">> ping 1001");
                EXPECT_NE(ping, std::string::npos) << what << " " << log;
                EXPECT_NE(t.find("<< pong 1001"), std::string::npos) << what << " " << log;
            } else {
                EXPECT_NE(t.find(">> edit"), std::string::npos) << what << " " << log;
            }
        }
    };
    std::vector<std::thread> games;
    for (const auto& [w, b] : pairs) games.emplace_back(play, w, b);
    for (std::thread& g : games) g.join();
}

// Two engines play 40 plies: every move of each is legal and relayed to the other.
TEST(TWinboardReal, TwoEnginesPlayAGame) {
    if (!Installed(kGnuchess) || !Installed(kFairymax)) return;
    Running white(kGnuchess, 2), black(kFairymax, 2);
    ASSERT_TRUE(white.WaitUntilAnswered(kFirstMove)) << white.Lines();
    // It started on one core (see StartEngine) and has all of ours back.
    cpu_set_t ours, its;
    ASSERT_EQ(::sched_getaffinity(0, sizeof ours, &ours), 0);
    bool every = false;
    for (int i = 0; i < 250 && !every; ++i) {
        every =
            ::sched_getaffinity(white.engine->ChildPid(), sizeof its, &its) == 0 && CPU_EQUAL(&ours, &its);
        if (!every) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(every);
    white.QuickClock();
    black.QuickClock();
    vqchess::TLine game;
    constexpr int kPlies = 40;
    white.engine->PostGo();
    std::vector<double> waits;
    for (int ply = 0; ply < kPlies; ++ply) {
        Running& mover = ply % 2 == 0 ? white : black;
        Running& other = ply % 2 == 0 ? black : white;
        if (!game.HasLegalMove(game.SideToMove())) break;  // mate or stalemate ends it early
        const bool moved =
            mover.WaitForMove(static_cast<std::size_t>(ply / 2 + 1), ply < 2 ? kFirstMove : 30s, 10, true);
        ASSERT_TRUE(moved) << "ply " << ply;
        // A program that resigns or claims a result ends the game early.
        if (mover.monitor.Moves().size() < static_cast<std::size_t>(ply / 2 + 1)) break;
        const vqchess::TMoveCode move = mover.monitor.Moves()[static_cast<std::size_t>(ply / 2)];
        ASSERT_TRUE(Legal(game, move)) << "ply " << ply << " " << CoordinateMoveText(move);
        game.AddRebuiltMove(move);
        if (ply + 1 < kPlies) other.engine->PostCommand(cmMove, move);
    }
}

// uci2wb with ethereal plays a whole game against itself, one side through
// each adapter, from a loaded opening: every loaded and relayed move reaches
// it (as "usermove"), every reply is legal on the game's board, and the game
// runs to its end by the rules (or 300 plies) with no error.
TEST(TWinboardReal, Uci2wbPlaysAWholeGameThroughBothAdapters) {
    if (!Installed(kUci2wb)) return;
    Running white(kUci2wb, 2), black(kUci2wb, 3);
    auto game = Position("", {"e2e4", "c7c5", "g1f3"});
    for (Running* r : {&white, &black}) {
        // A fixed depth: a long game cannot lose on a loaded machine's clock.
        r->engine->PostSetDepth(0);
        r->engine->PostSetDepth(8);
        r->engine->PostLoad(Position("", {"e2e4", "c7c5", "g1f3"}));
    }
    black.engine->PostGo();
    // The repetitions counted by position: board, side, castling, en passant.
    std::map<std::string, int> seen;
    int quiet = 0, ply = 0;
    std::string end = "300 plies";
    for (; ply < 300; ++ply) {
        if (!game->HasLegalMove(game->SideToMove())) {
            end = game->IsInCheck(game->SideToMove()) ? "mate" : "stalemate";
            break;
        }
        if (quiet >= 100 || ++seen[game->GetFEN()] >= 3) {
            end = quiet >= 100 ? "fifty moves" : "repetition";
            break;
        }
        Running& mover = game->SideToMove() == vqchess::Black ? black : white;
        Running& other = game->SideToMove() == vqchess::Black ? white : black;
        const std::size_t count = mover.monitor.Moves().size() + 1;
        const bool moved = mover.WaitForMove(count, ply < 2 ? kFirstMove : 30s, 10, true);
        ASSERT_TRUE(moved) << "ply " << ply << "\n" << mover.Lines();
        if (mover.monitor.Moves().size() < count) {
            // A result the program announced (a resignation) ends it.
            end = "result announced";
            EXPECT_FALSE(mover.monitor.HasResult(rkFlagFell)) << mover.Lines();
            break;
        }
        const vqchess::TMoveCode move = mover.monitor.Moves()[count - 1];
        ASSERT_TRUE(Legal(*game, move)) << "ply " << ply << " " << CoordinateMoveText(move);
        const bool reset =
            vqchess::MoveIsCapture(move) || vqchess::MoveMovingPieceType(move) == vqchess::ptPawn;
        quiet = reset ? 0 : quiet + 1;
        game->AddRebuiltMove(move);
        other.engine->PostCommand(cmMove, move);
    }
    std::cout << "uci2wb game: " << ply << " plies, " << end << "\n";
    EXPECT_GE(ply, 20) << end;
    for (Running* r : {&white, &black}) {
        const std::string lines = r->Lines();
        EXPECT_NE(lines.find(">> accepted usermove"), std::string::npos) << lines;
        EXPECT_NE(lines.find(">> usermove e2e4"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("Error (unknown command): usermove"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("llegal move"), std::string::npos) << lines;
        for (const Event& e : r->monitor.Events()) EXPECT_FALSE(e.Flags & sfError) << r->Lines();
    }
}

}  // namespace

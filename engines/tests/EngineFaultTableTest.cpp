// Every engine kind against every way its program can fail: missing, not a
// library (or not a program), ending at its start, dying in a search,
// hanging, answering an illegal move, asked to move where there is none,
// writing a line that never ends. Each case must end in a clear outcome
// within 10 s (a failed start with its reason, an error report, or the
// game's result where there is no move), never in a move; the engine must
// stop within 3 s, and nothing the case started may be left running.
// The library and DDE kinds play through a scripted UCI peer, the WinBoard
// kind is a scripted WinBoard peer. One case is one test, so that the
// shards run them side by side.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeEngine.h"
#include "engines/TEngine.h"
#include "engines/TGeniusEngine.h"
#include "engines/TTigerEngine.h"
#include "engines/TWinboardEngine.h"
#include "engines/TZarkov.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "testing/ChildProcesses.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

using namespace vqengines;
using namespace std::chrono_literals;

namespace {

constexpr auto kOutcomeBound = 10s;
// The engine thread's wait, then the longest wait of a kind for its own
// thread (the Tiger worker's, the Genius library thread's): 3 s. A WinBoard
// program is waited for kStopWait; the DDE close has rounds of its own, and
// all of these stops end in well under a tenth of a second here.
constexpr auto kStopBound = TEngine::kStopWait + std::max(TTigerEngine::kWorkerWait, TGeniusEngine::kEndWait);
constexpr const char* kMatedFen = "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";

enum class TKind { Tiger, Genius, Dde, Winboard };
enum class TFault {
    Missing,
    NotALibrary,
    ExitsAtStart,
    DiesMidSearch,
    Hangs,
    IllegalMove,
    NoLegalMove,
    EndlessLine
};
enum class TOutcome { StartFails, Error, Mate, ErrorOrFlag };

struct TCase {
    TKind Kind;
    TFault Fault;
};

const char* KindName(TKind k) {
    static const char* kNames[] = {"Tiger", "Genius", "Dde", "Winboard"};
    return kNames[static_cast<int>(k)];
}

const char* FaultName(TFault f) {
    static const char* kNames[] = {"Missing", "NotALibrary", "ExitsAtStart", "DiesMidSearch",
                                   "Hangs",   "IllegalMove", "NoLegalMove",  "EndlessLine"};
    return kNames[static_cast<int>(f)];
}

// What each case must end in. The library kinds load their library at the
// start and start their program at the first search; the WinBoard program
// starts with the engine. A WinBoard program cannot be asked whether it
// lives while it searches: a hung one is met by its flag. One that writes
// an endless line is ended with an error.
TOutcome Expected(const TCase& c) {
    if (c.Fault == TFault::NoLegalMove) return TOutcome::Mate;
    if (c.Fault == TFault::NotALibrary) return TOutcome::StartFails;
    if (c.Kind == TKind::Winboard) {
        if (c.Fault == TFault::Missing || c.Fault == TFault::ExitsAtStart) return TOutcome::StartFails;
        if (c.Fault == TFault::Hangs) return TOutcome::ErrorOrFlag;
    }
    return TOutcome::Error;
}

// The UCI peer's answer to "go" (or to "uci") for each fault.
std::string UciRules(TFault f) {
    switch (f) {
        case TFault::ExitsAtStart:
            return "uci\t@exit\n";
        case TFault::DiesMidSearch:
            return "go\t@exit\n";
        case TFault::Hangs:
            return "go\t@sleep 600000\n";
        case TFault::IllegalMove:
            return "go\tinfo depth 1\\nbestmove e2e5\n";
        case TFault::NoLegalMove:
            return "go\tbestmove (none)\n";
        case TFault::EndlessLine:
            return "go\t@endless\n";
        default:
            return "";
    }
}

std::string WinboardRules(TFault f) {
    std::string rules = "ping\tpong {1}\\n\nprotover\tfeature ping=1 setboard=1 done=1\\n\n";
    switch (f) {
        case TFault::ExitsAtStart:
            return rules + "xboard\t@exit\n";
        case TFault::DiesMidSearch:
            return rules + "go\t@exit\n";
        case TFault::IllegalMove:
            return rules + "go\tmove e2e5\\n\n";
        case TFault::EndlessLine:
            return rules + "go\t@flood 1000000 x\n";
        default:
            return rules;  // a hung program answers nothing to "go"
    }
}

struct TSeen {
    std::uint16_t Flags = 0;
    std::uint8_t Result = 0, Error = 0;
};

class TOutcomeMonitor : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        std::lock_guard lock(mutex_);
        seen_.push_back({info.Flags, info.ResultKind, info.ErrorKind});
        changed_.notify_all();
    }
    // The first report that ends the search: an error, a result or a move.
    bool WaitForEnd(std::chrono::milliseconds bound, TSeen& end) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] {
            for (const TSeen& s : seen_)
                if (s.Flags & (sfError | sfResult | sfMove)) {
                    end = s;
                    return true;
                }
            return false;
        });
    }
    int Moves() {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const TSeen& s : seen_) n += (s.Flags & sfMove) != 0 && !(s.Flags & sfResult);
        return n;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TSeen> seen_;
};

// Live processes whose command line names the folder, and zombies of ours.
int LeftOver(const std::string& folder) {
    int count = 0;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return 0;
    while (const dirent* e = ::readdir(proc.get())) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const std::string base = std::string("/proc/") + e->d_name;
        std::ifstream stat(base + "/stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos || close + 4 >= text.size()) continue;
        const char state = text[close + 2];
        const long parent = std::atol(text.c_str() + close + 4);
        if (state == 'Z') {
            count += parent == ::getpid();
            continue;
        }
        // A process may end while it is read: its text is then whatever came.
        std::string args;
        try {
            std::ifstream cmdline(base + "/cmdline", std::ios::binary);
            args.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
        } catch (const std::exception&) {}
        count += args.find(folder) != std::string::npos;
    }
    return count + vqtesting::ChildrenNamed("dde_engine");
}

void WriteExecutable(const std::string& file, const std::string& text) {
    std::ofstream(file) << text;
    ::chmod(file.c_str(), 0755);
}

// The folder of one case, the environment its engine reads, and the engine.
class TFaultSetup {
public:
    explicit TFaultSetup(const TCase& c) : case_(c) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) runtime_ = old, hadRuntime_ = true;
        ::setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
        const std::string rules = folder_ / "rules.txt";
        if (c.Kind == TKind::Winboard) {
            std::ofstream(rules) << WinboardRules(c.Fault);
            std::ofstream(folder_ / "Engines.ini") << "[Peer]\r\nParameters=" << (folder_ / "peer.log") << " "
                                                   << rules << "\r\nSendCommandInterval=5\r\n";
            return;
        }
        std::ofstream(rules) << UciRules(c.Fault);
        const std::string peer = folder_ / "peer";
        WriteExecutable(peer, "#!/bin/sh\nexec " +
                                  vqtesting::SourcePath("platform/uci/tests/data/uci_peer.py") + " " +
                                  (folder_ / "peer.log") + " " + rules + "\n");
        const std::string program = c.Fault == TFault::Missing ? folder_ / "no-such-program" : peer;
        ::setenv("VQ_STANDIN_UCI", program.c_str(), 1);
    }
    ~TFaultSetup() {
        ::unsetenv("VQ_STANDIN_UCI");
        if (hadRuntime_)
            ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string Folder() const { return folder_.Path(); }

    TEnginePtr<> Create() {
        const bool broken = case_.Fault == TFault::NotALibrary;
        const std::string junk = "this is no library and no program\n";
        switch (case_.Kind) {
            case TKind::Tiger: {
                const std::string library = folder_ / "libtiger.so";
                if (broken)
                    std::ofstream(library) << junk;
                else
                    std::filesystem::copy_file(vqplatform::ProgramFolder() + "/engines/libtiger.so", library);
                return TEngine::Create<TTigerEngine>(folder_ / "Tiger.dll", "Tiger", 16, folder_.Path());
            }
            case TKind::Genius: {
                std::string description = vqplatform::ProgramFolder() + "/engines/genius.eng";
                if (broken) {
                    std::filesystem::copy_file(description, folder_ / "genius.eng");
                    std::ofstream(folder_ / "libgenius.so") << junk;
                    description = folder_ / "genius.eng";
                }
                return TEngine::Create<TGeniusEngine>(description, "Genius", 16, folder_.Path());
            }
            case TKind::Dde: {
                std::string program = vqtesting::BinaryPath("bin/dde_engine");
                if (broken) WriteExecutable(program = folder_ / "not-a-program", junk);
                return TEngine::Create<TZarkov>(program, "ZARKOV", 0, folder_.Path());
            }
            case TKind::Winboard: {
                std::string program = vqtesting::SourcePath("engines/tests/data/winboard_peer.py");
                if (broken) WriteExecutable(program = folder_ / "not-a-program", junk);
                if (case_.Fault == TFault::Missing) program = folder_ / "no-such-program";
                return TEngine::Create<TWinboardEngine>(program, "Peer", 0, folder_.Path());
            }
        }
        return {};
    }

private:
    TCase case_;
    vqtesting::TempFolder folder_{"vq-fault"};
    std::string runtime_;
    bool hadRuntime_ = false;
};

class EngineFaults : public ::testing::TestWithParam<TCase> {};

TEST_P(EngineFaults, ClearOutcomeCleanStopNothingLeft) {
    const TCase c = GetParam();
    const TOutcome expected = Expected(c);
    enginetest::DebugRecord debug;
    TFaultSetup setup(c);
    TOutcomeMonitor monitor;
    TEnginePtr<> engine = setup.Create();
    ASSERT_TRUE(engine);
    engine->AttachMonitor(&monitor);
    const bool running = engine->WaitUntilRunning(kOutcomeBound);
    if (expected == TOutcome::StartFails) {
        EXPECT_FALSE(running);
        EXPECT_TRUE(engine->Failed());
        EXPECT_FALSE(engine->StartError().empty());
    } else {
        ASSERT_TRUE(running) << engine->StartError();
        // A started WinBoard program is left at idle priority, which work of
        // normal priority on a loaded machine starves: here it runs as the
        // other kinds' programs do.
        if (c.Kind == TKind::Winboard) engine->SetPriority(0);
        TTimeControl control;
        control.Mode = tcPeriods;
        control.Count = 1;
        control.Periods[0] = {60, 40, 0};
        engine->PostTimeControl(control);
        if (c.Fault == TFault::NoLegalMove) {
            engine->PostSetBoard(kMatedFen);
        } else {
            engine->PostCommand(cmNew);
        }
        // The flag ends what nothing else can end (a WinBoard program's hang)
        // within the bound, and falls after the other kinds' own checks.
        const std::int32_t seconds = c.Kind == TKind::Winboard ? 6 : 30;
        engine->PostCommand(cmTimeWhite, seconds);
        engine->PostCommand(cmTimeBlack, seconds);
        ASSERT_TRUE(engine->PostGo());
        TSeen end;
        ASSERT_TRUE(monitor.WaitForEnd(kOutcomeBound, end)) << "no outcome within 10 s";
        switch (expected) {
            case TOutcome::Error:
                EXPECT_TRUE(end.Flags & sfError) << std::hex << end.Flags;
                break;
            case TOutcome::Mate:
                EXPECT_TRUE(end.Flags & sfResult) << std::hex << end.Flags;
                EXPECT_EQ(end.Result, rkWhiteMates);
                break;
            case TOutcome::ErrorOrFlag:
                EXPECT_TRUE((end.Flags & sfError) || ((end.Flags & sfResult) && end.Result == rkFlagFell))
                    << std::hex << end.Flags;
                break;
            case TOutcome::StartFails:
                break;
        }
        EXPECT_EQ(monitor.Moves(), 0);
    }
    const auto stopAt = std::chrono::steady_clock::now();
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, kStopBound);
    // Killed programs leave the process table a moment later.
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (LeftOver(setup.Folder()) > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(LeftOver(setup.Folder()), 0);
}

std::vector<TCase> AllCases() {
    std::vector<TCase> cases;
    for (TKind k : {TKind::Tiger, TKind::Genius, TKind::Dde, TKind::Winboard})
        for (int f = 0; f <= static_cast<int>(TFault::EndlessLine); ++f)
            cases.push_back({k, static_cast<TFault>(f)});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, EngineFaults, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                             return std::string(KindName(info.param.Kind)) + "_" +
                                    FaultName(info.param.Fault);
                         });

}  // namespace

// A chess program killed under each library engine kind (the Tiger and
// Genius stand-ins over stockfish) while it searches: the engine reports one
// general error whose text says what ended, is no longer started, and then
// answers nothing and starts no program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engines/EngineDebug.h"
#include "engines/TGeniusEngine.h"
#include "engines/TTigerEngine.h"
#include "engines/TWinboardEngine.h"
#include "engines/TZarkov.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "testing/RequireTool.h"
#include "testing/TempFolder.h"

using namespace vqengines;
using namespace std::chrono_literals;

namespace {

// Both tests drive real engine objects and collect what they report through a monitor filled from
// another thread. The first searches /proc for the one child program the engine has started, kills
// it, then checks the report, the engine's state and three seconds of silence. The second builds
// engines from missing or worthless files in a temporary folder and compares one expected phrase
// with StartError(), with any error the monitor received and with the messages caught by a global
// hook. Both run a table of cases, and each case has its own folder, monitor and engine.
struct DeathError {
    std::uint8_t Kind;
    std::string Text;
};

// WaitForError blocks its caller, so the report that wakes it has to come from another thread.
// That is why each method takes the mutex.
class DeathMonitor : public TESearchMonitor {
public:
    // Every report is counted, but only those flagged sfError are kept, with kind and text copied
    // out of info. A later move or thinking report would therefore raise Reports() without adding
    // an error.
    void Notify(TESearchInformation& info) override {
        std::lock_guard lock(mutex_);
        if (info.Flags & sfError) errors_.push_back({info.ErrorKind, info.ErrorText});
        ++reports_;
        changed_.notify_all();
    }
    // The predicate is tested under the lock before sleeping, so an error that came before the
    // call returns at once, and reports without an error do not end the wait. False means the
    // bound passed with no error.
    bool WaitForError(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [this] { return !errors_.empty(); });
    }
    // Returns a copy, so the caller can walk it while Notify goes on appending to the original.
    std::vector<DeathError> Errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    int Reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    int reports_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DeathError> errors_;
};

// The process ids of this process's living children named `name`.
std::vector<pid_t> ChildPidsNamed(const std::string& name) {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string id = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes; the others are skipped.
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The name stands in parentheses and may hold parentheses itself, so the last ')' closes
        // it. From "1234 (stockfish) S 77 ..." this takes "stockfish", then the state "S" and the
        // parent 77. A process that ended after the listing leaves the text empty and is skipped
        // below.
        const std::size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // Linux keeps only the first 15 characters of the name here, so a longer name would never
        // match; "stockfish" has nine.
        if (text.substr(open + 1, close - open - 1) != name) continue;
        // After ") ": the state, then the parent's id.
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        // A killed child stays in /proc as a zombie, state Z, until its parent reaps it, and must
        // not count as running.
        if (parent == ::getpid() && state != "Z") pids.push_back(static_cast<pid_t>(std::stol(id)));
    }
    return pids;
}

// Waits for the engine's program to run; its id, or -1.
pid_t WaitForProgram(const std::string& name, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        const std::vector<pid_t> pids = ChildPidsNamed(name);
        // Exactly one match is accepted. With two children of that name it would be unclear which
        // to kill, so the loop goes on until one is left or the bound passes.
        if (pids.size() == 1) return pids.front();
        std::this_thread::sleep_for(10ms);
    }
    return -1;
}

// Started() is asked before the clock, so an engine that has already ended gives true even with a
// bound of zero.
bool WaitUntilNotStarted(const TEngine& engine, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (engine.Started()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(EngineChildDeath, KilledProgramIsOneErrorSayingSoAndTheEngineEnds) {
    if (!vqtesting::RequireTool("/usr/games/stockfish")) return;
    struct Case {
        const char* name;
        std::function<TEnginePtr<>(const std::string& folder)> make;
    } const cases[] = {
        {"Tiger",
         [](const std::string& folder) -> TEnginePtr<> {
             // Only libtiger.so is put into the folder. The Tiger.dll named below is never
             // written, so the engine has to reach the library through the folder of that path.
             std::filesystem::copy_file(vqplatform::ProgramFolder() + "/engines/libtiger.so",
                                        folder + "/libtiger.so");
             return TEngine::Create<TTigerEngine>(folder + "/Tiger.dll", "Tiger", 16, folder);
         }},
        {"Genius",
         [](const std::string& folder) -> TEnginePtr<> {
             return TEngine::Create<TGeniusEngine>(vqplatform::ProgramFolder() + "/engines/genius.eng",
                                                   "Genius", 16, folder);
         }},
    };
    for (const Case& c : cases) {
        // Locals are destroyed in reverse order, so when an ASSERT leaves the test early the
        // engine goes before the monitor it reports to and before the folder it was loaded from.
        vqtesting::TempFolder folder("vq-death");
        DeathMonitor monitor;
        TEnginePtr<> engine = c.make(folder.Path());
        ASSERT_TRUE(engine->WaitUntilRunning(10s)) << c.name << " " << engine->StartError();
        engine->AttachMonitor(&monitor);
        // A search that runs until it is stopped.
        engine->PostSetDepth(60);
        engine->PostSetBoard("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        engine->PostGo();
        // The library kinds start their program at the first search, so there is no process to
        // find until PostGo has been handled.
        const pid_t pid = WaitForProgram("stockfish", 30s);
        // This has to end the test on failure: kill() with the -1 of a timeout would signal every
        // process the user is allowed to signal.
        ASSERT_GT(pid, 0) << c.name;
        ASSERT_EQ(::kill(pid, SIGKILL), 0) << c.name;
        ASSERT_TRUE(monitor.WaitForError(30s)) << c.name;
        EXPECT_TRUE(WaitUntilNotStarted(*engine, 10s)) << c.name;
        // Read after the engine has left its started state, so that a second error sent on the way
        // there is counted too.
        const std::vector<DeathError> errors = monitor.Errors();
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_NE(errors.front().Text.find("has ended"), std::string::npos)
            << c.name << ": " << errors.front().Text;
        EXPECT_EQ(errors.front().Kind, ekGeneral) << c.name;
        // Ended, it answers nothing and starts no program until started again.
        const int reports = monitor.Reports();
        engine->PostSetDepth(1);
        engine->PostSetBoard("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        engine->PostGo();
        engine->PostCommand(cmAnalyze);
        engine->PostGo();
        // That nothing happens can only be shown by watching for a while. The loop runs the full 3
        // s when no program appears and stops at the first one seen.
        const auto until = std::chrono::steady_clock::now() + 3s;
        bool none = true;
        while (none && std::chrono::steady_clock::now() < until) {
            none = ChildPidsNamed("stockfish").empty();
            std::this_thread::sleep_for(50ms);
        }
        EXPECT_TRUE(none) << c.name;
        EXPECT_EQ(monitor.Reports(), reports) << c.name;
        EXPECT_FALSE(engine->Started()) << c.name;
        engine->DetachMonitor();
        engine->Stop();
    }
}

// An engine that cannot start says why, naming its library or program file
// once: to the monitor, in its error's text, and in the message shown (never
// the text of a stale errno).
TEST(EngineChildDeath, StartFailuresSayWhatFailed) {
    // Plain text, which the dynamic loader refuses as a library. The lambdas below hold it by
    // reference, so it must outlive the table.
    const std::string junk = "this is no library\n";
    struct Case {
        const char* name;
        std::function<TEnginePtr<>(const std::string& folder)> make;
        const char* why;    // in the error's text, once
        const char* shown;  // in the message shown; nullptr: the same
    } const cases[] = {
        {"WinBoard, missing program",
         [](const std::string& folder) -> TEnginePtr<> {
             return TEngine::Create<TWinboardEngine>(folder + "/no-such-engine", "WB", 0, folder);
         },
         "no-such-engine is not found", "No such file or directory"},
        {"Crafty kind, not a program",
         [](const std::string& folder) -> TEnginePtr<> {
             // A file made by ofstream has no execute permission, which is what gives "Permission
             // denied". Making it executable would change the error this case expects.
             std::ofstream(folder + "/not-a-program") << "no program\n";
             return TEngine::Create<TCrafty>(folder + "/not-a-program", "Crafty", 0, folder);
         },
         "not-a-program cannot be run (Permission denied)", "Permission denied"},
        {"DDE, missing program",
         [](const std::string& folder) -> TEnginePtr<> {
             return TEngine::Create<TZarkov>(folder + "/no-such-dde", "DDE", 0, folder);
         },
         "no-such-dde is not found", "No such file or directory"},
        {"Tiger, not a library",
         [&](const std::string& folder) -> TEnginePtr<> {
             std::ofstream(folder + "/libtiger.so") << junk;
             return TEngine::Create<TTigerEngine>(folder + "/Tiger.dll", "Tiger", 16, folder);
         },
         "cannot be loaded", nullptr},
        {"Tiger, missing",
         [](const std::string& folder) -> TEnginePtr<> {
             return TEngine::Create<TTigerEngine>(folder + "/Tiger.dll", "Tiger", 16, folder);
         },
         "is not found", nullptr},
        {"Genius, not a library",
         [&](const std::string& folder) -> TEnginePtr<> {
             // The description itself is readable and names a library that exists but holds text.
             // The expected phrase ends in "(" because a reason has to follow it.
             std::ofstream(folder + "/genius.eng") << "INIT { \"libjunk.so\", 0, 4 }";
             std::ofstream(folder + "/libjunk.so") << junk;
             return TEngine::Create<TGeniusEngine>(folder + "/genius.eng", "Genius", 16, folder);
         },
         "libjunk.so cannot be loaded (", nullptr},
        {"Genius, missing library",
         [](const std::string& folder) -> TEnginePtr<> {
             std::ofstream(folder + "/genius.eng") << "INIT { \"missing.so\", 0, 4 }";
             return TEngine::Create<TGeniusEngine>(folder + "/genius.eng", "Genius", 16, folder);
         },
         "missing.so cannot be loaded", nullptr},
        {"Genius, damaged description",
         [](const std::string& folder) -> TEnginePtr<> {
             // Unlike the descriptions above, this one has a negative last number. libg.so does
             // not exist either, yet the error must name genius.eng, so the description has to be
             // rejected before the library is tried.
             std::ofstream(folder + "/genius.eng") << "INIT { \"libg.so\", 0, -4 }";
             return TEngine::Create<TGeniusEngine>(folder + "/genius.eng", "Genius", 16, folder);
         },
         "genius.eng is missing, unreadable or damaged", nullptr},
    };
    for (const Case& c : cases) {
        vqtesting::TempFolder folder("vq-startfail");
        std::vector<std::string> shown;
        std::mutex shownMutex;
        // The hook refers to locals of this pass through the loop, so it must be cleared before
        // they die. The loop uses EXPECT and no ASSERT, since an early return would leave the hook
        // set.
        SetShowErrorHook([&](std::string_view, std::string_view text) {
            std::lock_guard lock(shownMutex);
            shown.emplace_back(text);
        });
        DeathMonitor monitor;
        TEnginePtr<> engine = c.make(folder.Path());
        engine->AttachMonitor(&monitor);
        EXPECT_FALSE(engine->WaitUntilRunning(10s)) << c.name;
        EXPECT_NE(engine->StartError().find(c.why), std::string::npos)
            << c.name << ": " << engine->StartError();
        // The report may have gone before the monitor was attached.
        for (const DeathError& e : monitor.Errors()) {
            EXPECT_NE(e.Text.find("cannot be started"), std::string::npos) << c.name << ": " << e.Text;
            const std::size_t at = e.Text.find(c.why);
            EXPECT_NE(at, std::string::npos) << c.name << ": " << e.Text;
            // Searching on from one past the first hit finds a repeat, so a text that gives the
            // reason twice fails.
            EXPECT_EQ(e.Text.find(c.why, at + 1), std::string::npos) << c.name << ": " << e.Text;
            EXPECT_EQ(e.Text.find(".."), std::string::npos) << c.name << ": " << e.Text;
        }
        // The engine goes first, so that messages shown during its destruction still reach the
        // hook; then the hook is cleared, and the list can be read without the mutex.
        engine.reset();
        SetShowErrorHook({});
        for (const std::string& text : shown) {
            // strerror(0) is the text for "no error", which would appear if the message were built
            // from an errno that was never set.
            EXPECT_NE(text, std::strerror(0)) << c.name;
            EXPECT_NE(text.find(c.shown ? c.shown : c.why), std::string::npos) << c.name << ": " << text;
        }
    }
}

}  // namespace

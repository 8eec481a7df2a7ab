// The WinBoard adapter against a scripted peer: the lines it sends, how it
// reads what comes back, and the child's start and end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/TMoveCode.h"
#include "engines/TWinboardEngine.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

using namespace vqengines;
using namespace std::chrono_literals;

namespace {

struct Seen {
    std::uint16_t Flags;
    std::string Move;
    std::int32_t Score, Depth, Time, Nodes;
    std::uint8_t Result, Error;
    std::string Variation;
};

class Monitor : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        std::lock_guard lock(mutex_);
        seen_.push_back({info.Flags, CoordinateMoveText(info.Move), info.Score, info.Depth, info.SearchTime,
                         info.Nodes, info.ResultKind, info.ErrorKind, info.VariationText});
        changed_.notify_all();
    }
    bool WaitFor(const std::function<bool(const Seen&)>& test, std::chrono::milliseconds bound = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, bound, [&] {
            for (const Seen& s : seen_)
                if (test(s)) return true;
            return false;
        });
    }
    std::vector<Seen> All() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
};

// A program folder with Engines.ini naming the peer's log and rules.
struct PeerSetup {
    vqtesting::TempFolder folder{"vq-wb"};
    std::string log = folder / "peer.log";
    std::string rules = folder / "rules.txt";

    explicit PeerSetup(const std::string& ruleText,
                       const std::string& extraKeys = "SendCommandInterval=5\r\n",
                       const std::string& extraParameters = "") {
        std::ofstream(rules) << "ping\tpong 1\\n\n" << ruleText;
        std::ofstream(folder / "Engines.ini")
            << "[Peer]\r\nParameters=" << log << " " << rules << extraParameters << "\r\n"
            << extraKeys;
    }
    template <class T = TWinboardEngine>
    TEnginePtr<T> Start(Monitor& monitor) {
        auto engine = TEngine::Create<T>(vqtesting::SourcePath("engines/tests/data/winboard_peer.py"), "Peer",
                                         0, folder.Path());
        engine->AttachMonitor(&monitor);
        EXPECT_TRUE(engine->WaitUntilRunning(10s));
        return engine;
    }
    // The lines received, without time stamps.
    std::vector<std::string> Received() const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || line.compare(0, 4, "argv") == 0 || line.compare(0, 3, "cwd") == 0)
                continue;
            lines.push_back(line.substr(tab + 1));
        }
        return lines;
    }
    std::vector<std::pair<int, std::string>> Timed() const {
        std::vector<std::pair<int, std::string>> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            const std::size_t tab = line.find('\t');
            if (tab == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
            lines.emplace_back(std::stoi(line.substr(0, tab)), line.substr(tab + 1));
        }
        return lines;
    }
    std::string Field(const std::string& key) const {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, key.size() + 1, key + "\t") == 0) return line.substr(key.size() + 1);
        return {};
    }
    bool WaitForLine(const std::string& text, std::chrono::milliseconds bound = 5s) const {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < until) {
            for (const std::string& line : Received())
                if (line == text) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST(TWinboardPeer, StartsWithArgvFolderAndPacedLines) {
    PeerSetup peer("", "SendCommandInterval=40\r\nLogToFile=1\r\n", " -a \"b c\"");
    Monitor monitor;
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    const std::vector<std::string> expected{"xboard", "protover 2", "ping 1", "new", "post", "easy"};
    EXPECT_EQ(peer.Received(), expected);
    std::string argv = peer.Field("argv");
    EXPECT_NE(argv.find("\x1f-a\x1f"
                        "b c"),
              std::string::npos)
        << argv;
    const std::string cwd = peer.Field("cwd");
    EXPECT_EQ(cwd.rfind("/tmp/vqengine.", 0), 0u) << cwd;
    // The queued lines go out at least the interval apart: "new", "post", "easy".
    const auto timed = peer.Timed();
    ASSERT_EQ(timed.size(), 6u);
    EXPECT_GE(timed[5].first - timed[3].first, 70);
    const pid_t pid = engine->ChildPid();
    ASSERT_GT(pid, 0);
    engine->Stop();
    EXPECT_FALSE(std::filesystem::exists(cwd));
    EXPECT_EQ(::kill(-pid, 0), -1);  // no process of the group is left
    std::ifstream log(engine->LogFileName());
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find(">> xboard\n"), std::string::npos);
    EXPECT_NE(text.str().find("<< pong 1\n"), std::string::npos);
    std::filesystem::remove(engine->LogFileName());
}

TEST(TWinboardPeer, ReadsOutputLines) {
    const std::uint8_t ekIllegal = 0;
    struct Case {
        const char* name;
        const char* reply;
        std::function<bool(const Seen&)> test;
    };
    const Case cases[] = {
        {"move", "move e2e4", [](const Seen& s) { return (s.Flags & 0x2) && s.Move == "e2e4"; }},
        {"numbered move", "1. ... e2e4", [](const Seen& s) { return (s.Flags & 0x2) && s.Move == "e2e4"; }},
        {"dots move", "12... g1f3", [](const Seen& s) { return (s.Flags & 0x2) && s.Move == "g1f3"; }},
        {"split move", "@split move e2e4\\n",
         [](const Seen& s) { return (s.Flags & 0x2) && s.Move == "e2e4"; }},
        {"thinking", "9 -31 1520 123456 e2e4 e7e5",
         [](const Seen& s) {
             return s.Flags == 0x3D && s.Depth == 9 && s.Score == -31 && s.Time == 1520 && s.Nodes == 123456;
         }},
        {"thinking plus", "14 +12 1197 22197398 Nf3 Nf6",
         [](const Seen& s) { return s.Flags == 0x3D && s.Depth == 14 && s.Score == 12; }},
        {"thinking seconds", "9. -31 15 123456 e2e4",
         [](const Seen& s) { return s.Flags == 0x3D && s.Time == 1500; }},
        {"continuation", "9 -31 1520 123456 e2e4\\n    e7e5",
         [](const Seen& s) { return s.Flags == 0x3D && s.Variation.find("e5") != std::string::npos; }},
        {"hint prefix", "Hint: e2e4\\n5 10 3 100 e7e5",
         [](const Seen& s) { return s.Flags == 0x3D && s.Variation.find("e4") != std::string::npos; }},
        {"draw rep", "1/2-1/2 {Draw by repetition}",
         [](const Seen& s) { return s.Result == rkDrawRepetition; }},
        {"white mates", "1-0 {Black resigns}", [](const Seen& s) { return s.Result == rkWhiteMates; }},
        {"illegal", "Illegal move (moving into check): e1e2",
         [=](const Seen& s) { return (s.Flags & 0x400) && s.Error == ekIllegal; }},
        {"ambiguous", "Error (ambiguous move): Nd2", [](const Seen& s) { return (s.Flags & 0x400) != 0; }},
    };
    for (const Case& c : cases) {
        PeerSetup peer(std::string("post\t") + c.reply + "\\n\n");
        Monitor monitor;
        auto engine = peer.Start(monitor);
        EXPECT_TRUE(monitor.WaitFor(c.test)) << c.name;
        engine->Stop();
    }
}

TEST(TWinboardPeer, ProgramEndIsOneGeneralError) {
    PeerSetup peer("post\t@exit\n");
    Monitor monitor;
    auto engine = peer.Start(monitor);
    EXPECT_TRUE(monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x400) && s.Error == ekGeneral; }));
    std::this_thread::sleep_for(100ms);
    int general = 0;
    for (const Seen& s : monitor.All()) general += (s.Flags & 0x400) && s.Error == ekGeneral;
    EXPECT_EQ(general, 1);
    EXPECT_FALSE(engine->Started());
    engine->Stop();
}

TEST(TWinboardPeer, SendsLevelsMovesAndClock) {
    PeerSetup peer("");
    Monitor monitor;
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    engine->PostSetTime(20000);
    ASSERT_TRUE(peer.WaitForLine("level 60 10000 0"));
    TTimeControl control;
    control.Mode = tcPeriods;
    control.Count = 1;
    control.Periods[0] = {5400, 40, 30};
    engine->PostTimeControl(control);
    EXPECT_TRUE(peer.WaitForLine("level 40 90 30"));
    engine->Stop();
}

}  // namespace

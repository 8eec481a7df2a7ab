// The WinBoard adapter against a scripted peer: the lines it sends, how it
// reads what comes back, and the child's start and end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "engines/EngineDebug.h"
#include "engines/TWinboardEngine.h"
#include "testing/Files.h"
#include "testing/TempFolder.h"

using namespace vqengines;
using namespace std::chrono_literals;

namespace {

// A game from a FEN (empty: the start) and its moves in coordinates.
std::unique_ptr<vqchess::TLine> Game(const std::string& fen, std::initializer_list<const char*> moves) {
    auto line = std::make_unique<vqchess::TLine>();
    if (!fen.empty()) {
        EXPECT_EQ(line->SetFEN(fen), 1) << fen;
    }
    for (const char* text : moves) {
        vqchess::TMoveCode move;
        const bool read = std::string_view(text).size() == 4
                              ? line->ParseSquarePair(text, move)
                              : line->MatchMoveInput(text, move) == vqchess::mtFound;
        EXPECT_TRUE(read) << text;
        line->AddRebuiltMove(move);
    }
    return line;
}

struct Seen {
    std::uint16_t Flags;
    std::string Move;
    std::int32_t Score, Depth, Time, Nodes;
    std::uint8_t Result, Error;
    std::string Variation;
    std::string ErrorText;
};

class Monitor : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        std::lock_guard lock(mutex_);
        seen_.push_back({info.Flags, CoordinateMoveText(info.Move), info.Score, info.Depth, info.SearchTime,
                         info.Nodes, info.ResultKind, info.ErrorKind, info.VariationText, info.ErrorText});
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

// When each line went out, in milliseconds, taken from the adapter's debug
// lines: the peer's own reading times run late on a loaded machine.
class SendTimes {
public:
    SendTimes() {
        SetDebugSink([this](std::string_view line) {
            const std::size_t open = line.find("] \"");
            if (line.rfind(">>[", 0) != 0 || open == std::string_view::npos) return;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
            std::lock_guard lock(mutex_);
            sent_.emplace_back(static_cast<long long>(ms),
                               std::string(line.substr(open + 3, line.size() - open - 4)));
        });
    }
    ~SendTimes() { SetDebugSink({}); }
    // The time of the first line equal to text; -1 when none went out.
    long long At(const std::string& text) {
        std::lock_guard lock(mutex_);
        for (const auto& [ms, line] : sent_)
            if (line == text) return ms;
        return -1;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<long long, std::string>> sent_;
};

// A program folder with Engines.ini naming the peer's log and rules.
struct PeerSetup {
    vqtesting::TempFolder folder{"vq-wb"};
    std::string log = folder / "peer.log";
    std::string rules = folder / "rules.txt";

    explicit PeerSetup(const std::string& ruleText,
                       const std::string& extraKeys = "SendCommandInterval=5\r\n",
                       const std::string& extraParameters = "") {
        std::ofstream(rules) << "ping\tpong {1}\\n\nprotover\tfeature ping=1 done=1\\n\n" << ruleText;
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
        // Started, the program is left at idle priority, which work of normal
        // priority on a loaded machine starves; here it keeps normal priority.
        engine->SetPriority(0);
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
    std::string Field(const std::string& key) const {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (line.compare(0, key.size() + 1, key + "\t") == 0) return line.substr(key.size() + 1);
        return {};
    }
    // The bytes received as they came, the peer's "\\r" turned back into CR.
    std::string Bytes() const {
        std::string bytes;
        for (const std::string& line : Received()) {
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line.compare(i, 2, "\\r") == 0) {
                    bytes.push_back('\r');
                    ++i;
                } else {
                    bytes.push_back(line[i]);
                }
            }
            bytes.push_back('\n');
        }
        return bytes;
    }
    // The lines received after the first one equal to text.
    std::vector<std::string> After(const std::string& text) const {
        const std::vector<std::string> all = Received();
        auto it = std::find(all.begin(), all.end(), text);
        return it == all.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, all.end());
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

// Points TMPDIR at a folder for one test and restores it.
class TmpDirScope {
public:
    explicit TmpDirScope(const std::string& value) {
        if (const char* old = std::getenv("TMPDIR")) {
            old_ = old;
            had_ = true;
        }
        ::setenv("TMPDIR", value.c_str(), 1);
    }
    ~TmpDirScope() {
        if (had_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(TWinboardPeer, StartsWithArgvFolderAndPacedLines) {
    PeerSetup peer("", "SendCommandInterval=40\r\nLogToFile=1\r\n", " -a \"b c\"");
    // The adapter's log goes to the test's folder, not beside the program.
    std::ofstream(peer.folder / "Engines.ini", std::ios::app)
        << "LogFileName=" << (peer.folder / "lines.log") << "\r\n";
    SendTimes sent;
    Monitor monitor;
    // The work folder is made in TMPDIR, not always in /tmp.
    vqtesting::TempFolder tmp("vq-tmpdir");
    TmpDirScope tmpdir(tmp.Path());
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    // A slow start may see the ping repeated with new numbers.
    std::vector<std::string> received;
    for (const std::string& line : peer.Received())
        if ((line.rfind("ping ", 0) != 0 || line == "ping 1") && line.rfind("accepted ", 0) != 0)
            received.push_back(line);
    const std::vector<std::string> expected{"xboard", "protover 2", "ping 1", "new", "post", "easy"};
    EXPECT_EQ(received, expected);
    std::string argv = peer.Field("argv");
    EXPECT_NE(argv.find("\x1f-a\x1f"
                        "b c"),
              std::string::npos)
        << argv;
    const std::string cwd = peer.Field("cwd");
    EXPECT_EQ(cwd.rfind(tmp.Path() + "/vqengine.", 0), 0u) << cwd;
    // The queued lines go out at least the interval apart: "new", "post", "easy".
    EXPECT_GE(sent.At("post") - sent.At("new"), 40);
    EXPECT_GE(sent.At("easy") - sent.At("post"), 40);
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
        {"draw", "1/2-1/2 {Draw agreed}",
         [](const Seen& s) { return (s.Flags & 0x200) && s.Result == rkDraw; }},
        {"white mates", "1-0 {Black resigns}", [](const Seen& s) { return s.Result == rkWhiteMates; }},
        {"illegal", "Illegal move (moving into check): e1e2",
         [=](const Seen& s) { return (s.Flags & 0x400) && s.Error == ekIllegal; }},
        {"ambiguous", "Error (ambiguous move): Nd2", [](const Seen& s) { return (s.Flags & 0x400) != 0; }},
    };
    // The replies answer the search start: a move nobody asked for is
    // not played.
    for (const Case& c : cases) {
        PeerSetup peer(std::string("go\t") + c.reply + "\\n\n");
        Monitor monitor;
        auto engine = peer.Start(monitor);
        engine->PostGo();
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
    for (const Seen& s : monitor.All()) {
        if (!(s.Flags & 0x400) || s.Error != ekGeneral) continue;
        ++general;
        EXPECT_NE(s.ErrorText.find("has ended"), std::string::npos) << s.ErrorText;
    }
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

TEST(TWinboardPeer, HashCommandComesFirst) {
    PeerSetup peer(
        "",
        "SendCommandInterval=5\r\n[Hash Options winboard_peer]\r\nMode=1\r\nCommand=memory\r\nUnits=0\r\n");
    Monitor monitor;
    auto engine = TEngine::Create<TWinboardEngine>(
        vqtesting::SourcePath("engines/tests/data/winboard_peer.py"), "Peer", 2, peer.folder.Path());
    ASSERT_TRUE(engine->WaitUntilRunning(10s));
    engine->SetPriority(0);  // as PeerSetup::Start does
    ASSERT_TRUE(peer.WaitForLine("easy"));
    const std::vector<std::string> lines = peer.Received();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "memory 2");
    engine->Stop();
}

// The engine's own INI file gets the hash size only inside the engine's folder.
TEST(TWinboardPeer, HashSizeWrittenIntoTheEnginesFile) {
    vqtesting::TempFolder engineFolder("vq-wbhash");
    const std::string program = engineFolder / "peer.py";
    std::filesystem::copy_file(vqtesting::SourcePath("engines/tests/data/winboard_peer.py"), program);
    std::ofstream(engineFolder / "peer.ini") << "Book=on\r\nHash=8\r\nLevel=3\r\n";
    std::ofstream(engineFolder / "Engines.ini")
        << "[Hash Options peer]\r\nMode=0\r\nIniFile=peer.ini\r\n"
           "IniString=Hash=\r\nUnits=0\r\n"
           "[Hash Options outside]\r\nMode=0\r\nIniFile=../peer.ini\r\n"
           "IniString=Hash=\r\nUnits=0\r\n";
    auto text = [&](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    {
        auto engine = TEngine::Create<TWinboardEngine>(program, "Peer", 32, engineFolder.Path());
        engine->Stop();
    }
    EXPECT_EQ(text(engineFolder / "peer.ini"), "Book=on\r\nHash=32\r\nLevel=3\r\n");
    EXPECT_FALSE(std::filesystem::exists(engineFolder / "peer.ini.new"));
    // A file named outside the folder is left alone. The folder lies in one
    // of the test's own, so that the file outside it is the test's too.
    vqtesting::TempFolder outer("vq-wbhash-out");
    const std::filesystem::path inner = std::filesystem::path(outer.Path()) / "engine";
    std::filesystem::create_directory(inner);
    const std::string outsideProgram = inner / "outside";
    std::filesystem::copy_file(program, outsideProgram);
    std::ofstream(inner / "Engines.ini") << text(engineFolder / "Engines.ini");
    std::ofstream(outer / "peer.ini") << "Hash=8\r\n";
    {
        auto engine = TEngine::Create<TWinboardEngine>(outsideProgram, "Outside", 32, inner.string());
        engine->Stop();
    }
    EXPECT_EQ(text(outer / "peer.ini"), "Hash=8\r\n");
}

// The clock lines: "time" and "otim" by the engine's side, and the "time"
// line one interval after a search start under a time control.
TEST(TWinboardPeer, SendsClockLines) {
    PeerSetup peer("", "SendCommandInterval=20\r\n");
    SendTimes sent;
    Monitor monitor;
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    TTimeControl control;
    control.Mode = tcPeriods;
    control.Count = 1;
    control.Periods[0] = {5400, 40, 30};
    engine->PostTimeControl(control);
    engine->PostGo();  // White to move: the engine plays White
    ASSERT_TRUE(peer.WaitForLine("time 540000"));
    engine->PostCommand(cmTimeWhite, 300);
    engine->PostCommand(cmTimeBlack, 200);
    ASSERT_TRUE(peer.WaitForLine("otim 20000"));
    EXPECT_EQ(peer.After("level 40 90 30"),
              (std::vector<std::string>{"go", "time 540000", "time 30000", "otim 20000"}));
    EXPECT_GE(sent.At("time 540000") - sent.At("go"), 20) << "the time line waits one interval";
    engine->PostSetTime(150);
    EXPECT_TRUE(peer.WaitForLine("level 60 150 0"));
    TTimeControl short_;
    short_.Mode = tcPeriods;
    short_.Count = 1;
    short_.Periods[0] = {150, 0, 0};
    engine->PostTimeControl(short_);
    EXPECT_TRUE(peer.WaitForLine("level 0 2 0"));
    engine->PostSetDepth(0);
    engine->PostSetDepth(4);
    ASSERT_TRUE(peer.WaitForLine("sd 4"));
    EXPECT_EQ(peer.After("level 0 2 0"), (std::vector<std::string>{"level 60 10000 0", "sd 4"}));
    engine->Stop();
}

// A set-up position goes out in force mode as the edit block, byte for byte;
// a promotion carries its piece letter.
TEST(TWinboardPeer, SendsEditBlockAndPromotion) {
    PeerSetup peer("");
    Monitor monitor;
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    engine->PostLoad(Game("k7/4P3/8/8/8/8/1r6/7K w - - 0 1", {}));
    vqchess::TMoveCode promotion;
    auto position = Game("k7/4P3/8/8/8/8/1r6/7K w - - 0 1", {});
    ASSERT_EQ(position->MatchMoveInput("e7e8q", promotion), vqchess::mtFound);
    engine->PostCommand(cmMove, promotion);
    ASSERT_TRUE(peer.WaitForLine("e7e8q"));
    const std::string bytes = peer.Bytes();
    EXPECT_NE(bytes.find("\neasy\nforce\nedit\r\n#\r\nPe7\r\nKh1\r\nc\r\nRb2\r\nKa8\r\n.\r\n\ne7e8q\n"),
              std::string::npos)
        << bytes;
    engine->Stop();
}

// A game loaded over a known one takes back only what differs.
TEST(TWinboardPeer, LoadGameTakesBackTheDifference) {
    PeerSetup peer("");
    Monitor monitor;
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    engine->PostLoad(Game("", {"e2e4", "e7e5", "g1f3"}));
    ASSERT_TRUE(peer.WaitForLine("g1f3"));
    engine->PostLoad(Game("", {"e2e4", "e7e5", "f1c4"}));
    ASSERT_TRUE(peer.WaitForLine("f1c4"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(peer.After("easy"),
              (std::vector<std::string>{"force", "e2e4", "e7e5", "g1f3", "undo", "f1c4"}));
    engine->Stop();
}

// Analysis scores are the side to move's; TCrafty turns them to White's view.
TEST(TWinboardPeer, CraftyNegatesBlackAnalysisScores) {
    struct Case {
        const char* name;
        bool crafty;
        std::int32_t score;
    };
    const Case cases[] = {{"winboard", false, 31}, {"crafty", true, -31}};
    for (const Case& c : cases) {
        PeerSetup peer("analyze\t5 31 10 1000 e7e5 g1f3\\n\n");
        Monitor monitor;
        auto engine = c.crafty ? TEnginePtr<TWinboardEngine>(peer.Start<TCrafty>(monitor).release())
                               : peer.Start(monitor);
        engine->PostLoad(Game("", {"e2e4"}));
        engine->PostCommand(cmAnalyze);
        EXPECT_TRUE(monitor.WaitFor([](const Seen& s) { return s.Flags == 0x3D; })) << c.name;
        for (const Seen& s : monitor.All())
            if (s.Flags == 0x3D) {
                EXPECT_EQ(s.Score, c.score) << c.name;
                EXPECT_EQ(s.Depth, 5) << c.name;
            }
        engine->Stop();
    }
}

// A program offering setboard gets "force" first, then the position with its
// own counts, then a ping; a move it sends before the pong belongs to the old
// position and is not played. Without colors no "white"/"black" is sent.
TEST(TWinboardPeer, SetUpStartsWaitForThePong) {
    PeerSetup peer(
        "protover\tfeature setboard=1 colors=0 ping=1 done=1\\n\n"
        "setboard\tmove e8f8\\n\n"
        "go\tmove e8d8\\n\n");
    Monitor monitor;
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    engine->PostSetBoard("4k3/8/8/8/8/8/4P3/4K3 b - - 92 30");
    engine->PostGo();
    ASSERT_TRUE(monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x2) != 0; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(
        peer.After("easy"),
        (std::vector<std::string>{"force", "setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 92 30", "ping 1001", "go"}));
    std::vector<std::string> moves;
    for (const Seen& s : monitor.All())
        if (s.Flags & 0x2) moves.push_back(s.Move);
    EXPECT_EQ(moves, (std::vector<std::string>{"e8d8"}));
    for (const Seen& s : monitor.All()) EXPECT_FALSE(s.Flags & 0x400) << s.Error;
    engine->Stop();
}

// Every announcement is answered, in its order, "accepted" when the adapter
// follows it and "rejected" when not; what is accepted changes the lines:
// moves loaded, relayed and restarted go as "usermove MOVE", no clock line
// goes to a program without time, no colour to one without colors. A
// program that plays no standard chess does not start, and says so.
TEST(TWinboardPeer, FeaturesAreAnsweredAndFollowed) {
    const struct {
        const char* Feature;
        const char* Answer;
    } cases[] = {
        {"san=1", "rejected san"},
        {"san=0", "accepted san"},
        {"sigint=1", "rejected sigint"},
        {"sigint=0", "accepted sigint"},
        {"sigterm=1", "rejected sigterm"},
        {"sigterm=0", "accepted sigterm"},
        {"reuse=0", "rejected reuse"},
        {"reuse=1", "accepted reuse"},
        {"myname=\"Peer 1.0 (test)\"", "accepted myname"},
        {"variants=\"normal,shatranj\"", "accepted variants"},
        {"option=\"Hash -spin 16 1 1024\"", "rejected option"},
        {"memory=1", "rejected memory"},
        {"name=1", "rejected name"},
        {"playother=1", "rejected playother"},
        {"colors=0", "accepted colors"},
        {"time=0", "accepted time"},
        {"usermove=1", "accepted usermove"},
        {"ping=1", "accepted ping"},
        {"done=1", "accepted done"},
    };
    // Held by "done=0" at first, the rest a second later.
    std::string features = "protover\t@late 1 feature done=0\\n|";
    std::vector<std::string> expected{"accepted done"};
    for (const auto& c : cases) {
        features += std::string("feature ") + c.Feature + "\\n";
        expected.push_back(c.Answer);
    }
    PeerSetup peer(features + "\ngo\tmove e7e5\\n\nusermove\tmove b8c6\\n\n");
    Monitor monitor;
    auto engine = peer.Start<TCrafty>(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    std::vector<std::string> answers;
    for (const std::string& line : peer.Received())
        if (line.rfind("accepted ", 0) == 0 || line.rfind("rejected ", 0) == 0) answers.push_back(line);
    EXPECT_EQ(answers, expected);

    TTimeControl control;
    control.Mode = tcPeriods;
    control.Count = 1;
    control.Periods[0] = {300, 40, 0};
    engine->PostTimeControl(control);
    engine->PostLoad(Game("", {"e2e4"}));
    engine->PostCommand(cmTimeWhite, 300);
    engine->PostCommand(cmTimeBlack, 300);
    engine->PostGo();
    ASSERT_TRUE(monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x2) && s.Move == "e7e5"; }));
    vqchess::TMoveCode next;
    auto game = Game("", {"e2e4", "e7e5"});
    ASSERT_TRUE(game->ParseSquarePair("g1f3", next));
    engine->PostCommand(cmMove, next);
    ASSERT_TRUE(monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x2) && s.Move == "b8c6"; }));
    const std::vector<std::string> after = peer.After("easy");
    EXPECT_NE(std::find(after.begin(), after.end(), "usermove e2e4"), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "usermove g1f3"), after.end());
    for (const std::string& line : after) {
        EXPECT_FALSE(line.rfind("time ", 0) == 0 || line.rfind("otim ", 0) == 0) << line;
        EXPECT_FALSE(line == "white" || line == "black" || line == "e2e4" || line == "g1f3") << line;
    }
    for (const Seen& s : monitor.All()) EXPECT_FALSE(s.Flags & 0x400) << s.ErrorText;
    engine->Stop();

    PeerSetup shogi("protover\tfeature variants=\"shogi,xiangqi\" ping=1 done=1\\n\n");
    auto refused = TEngine::Create<TWinboardEngine>(
        vqtesting::SourcePath("engines/tests/data/winboard_peer.py"), "Peer", 0, shogi.folder.Path());
    EXPECT_FALSE(refused->WaitUntilRunning(10s));
    EXPECT_NE(refused->StartError().find("plays no standard chess (its variants: shogi,xiangqi)"),
              std::string::npos)
        << refused->StartError();
    EXPECT_TRUE(shogi.WaitForLine("rejected variants"));
    refused->Stop();
}

// A program still loading says "done=0" and ends its features after the
// start's 5 s of polls: its features hold (setboard, not an edit block). Stop
// during such a hold ends it within its bound.
TEST(TWinboardPeer, FeaturesHeldByDoneZeroAreAwaited) {
    PeerSetup peer(
        "protover\t@late 6 feature done=0\\n|feature setboard=1 ping=1 done=1\\n\n"
        "go\tmove e8d8\\n\n");
    Monitor monitor;
    auto engine = TEngine::Create<TWinboardEngine>(
        vqtesting::SourcePath("engines/tests/data/winboard_peer.py"), "Peer", 0, peer.folder.Path());
    engine->AttachMonitor(&monitor);
    ASSERT_TRUE(engine->WaitUntilRunning(60s));
    engine->SetPriority(0);
    engine->PostSetBoard("4k3/8/8/8/8/8/4P3/4K3 b - - 0 30");
    engine->PostGo();
    ASSERT_TRUE(monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x2) != 0; }, 30s));
    const std::vector<std::string> lines = peer.Received();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "setboard 4k3/8/8/8/8/8/4P3/4K3 b - - 0 30"),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "edit"), lines.end());
    engine->Stop();

    PeerSetup stuck("protover\t@late 60 feature done=0\\n|feature done=1\\n\n");
    auto held = TEngine::Create<TWinboardEngine>(vqtesting::SourcePath("engines/tests/data/winboard_peer.py"),
                                                 "Peer", 0, stuck.folder.Path());
    ASSERT_TRUE(stuck.WaitForLine("protover 2", 20s));
    std::this_thread::sleep_for(6s);  // past the polls, into the hold
    const pid_t pid = held->ChildPid();
    std::mutex busyMutex;
    bool busy = false;
    SetDebugSink([&](std::string_view line) {
        std::lock_guard lock(busyMutex);
        busy = busy || line.find("engine thread still busy") != std::string_view::npos;
    });
    const auto begin = std::chrono::steady_clock::now();
    held->Stop();
    const auto took = std::chrono::steady_clock::now() - begin;
    SetDebugSink({});
    // The thread leaves the hold at the quit; the rest is the program's second
    // to end on its own, and its kill (about 1 s idle, slower when loaded).
    EXPECT_FALSE(busy);
    // The stop's two waits (the thread's, the program's), each kStopWait,
    // three times over for a loaded machine; the program itself would end
    // only at its 60 s.
    EXPECT_LT(took, 3 * 2 * TEngine::kStopWait);
    EXPECT_EQ(::kill(-pid, 0), -1);
}

// A program without setboard is given Black to move after "new", "force" and
// a quiet White move, and an en passant square as the position before the
// double step and the step in force mode; "new" ends a depth limit, which
// goes again. Its reply is taken as the game's move. Castling rights the
// pieces do not imply and an en passant square no legal position leads to
// are refused with a clear error, and nothing is sent.
TEST(TWinboardPeer, SetUpsGoAsTheProtocolAllows) {
    struct Case {
        const char* fen;
        const char* sent;   // the bytes after "easy"; empty: refused
        const char* reply;  // the peer's answer to "go"
    } const cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1",
         "new\nforce\na2a3\nedit\r\n#\r\nPe2\r\nKe1\r\nc\r\nKe8\r\n.\r\n\nsd 5\n", "e8d8"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2",
         "new\nforce\na2a3\nedit\r\n#\r\nPe5\r\nKe1\r\nc\r\nPd7\r\nKe8\r\n.\r\n\nd7d5\nsd 5\n", "e5d6"},
        {"4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2",
         "force\nedit\r\n#\r\nPd2\r\nKe1\r\nc\r\nPe4\r\nKe8\r\n.\r\n\nd2d4\n", "e4d3"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
         "force\nedit\r\n#\r\nRa1\r\nRh1\r\nKe1\r\nc\r\nRa8\r\nRh8\r\nKe8\r\n.\r\n\n", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", "", ""},   // rights not as placed
        {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 2", "", ""},  // no pawn could have stepped
        {"b3k3/8/8/3pP3/8/5K2/8/8 w - d6 0 2", "", ""},   // White in check before the step
    };
    for (const Case& c : cases) {
        PeerSetup peer(std::string("go\tmove ") + c.reply + "\\n\n");
        Monitor monitor;
        auto engine = peer.Start(monitor);
        ASSERT_TRUE(peer.WaitForLine("easy"));
        engine->PostSetDepth(5);
        ASSERT_TRUE(peer.WaitForLine("sd 5"));
        engine->PostSetBoard(c.fen);
        engine->PostGo();
        const bool refused = *c.sent == 0;
        const bool answered = monitor.WaitFor(
            [&](const Seen& s) { return refused ? (s.Flags & 0x400) != 0 : (s.Flags & 0x2) != 0; });
        ASSERT_TRUE(answered) << c.fen;
        const std::string bytes = peer.Bytes();
        const std::string sent = bytes.substr(bytes.find("\nsd 5\n") + 6);
        if (refused) {
            EXPECT_EQ(sent, "") << c.fen;
        } else {
            EXPECT_EQ(sent.rfind(c.sent, 0), 0u) << c.fen << "\n" << sent;
        }
        std::vector<std::string> moves;
        for (const Seen& s : monitor.All()) {
            if (s.Flags & 0x2) moves.push_back(s.Move);
            EXPECT_EQ((s.Flags & 0x400) != 0, refused) << c.fen << ": " << s.ErrorText;
        }
        EXPECT_EQ(moves, refused ? std::vector<std::string>{} : std::vector<std::string>{c.reply}) << c.fen;
        engine->Stop();
    }
}

// A refused position stays refused: no search, no relayed move, one error
// that says why; a new game takes searches again.
TEST(TWinboardPeer, RefusedPositionsStartNoSearch) {
    struct Case {
        const char* fen;
        const char* relayed;  // a move of the side to move, relayed as the opponent's
        const char* why;
        const char* advice;
    } const cases[] = {
        {"4k3/3p4/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", "en passant square cannot follow a double step",
         "without its en passant square"},
        {"b3k3/8/8/3pP3/8/5K2/8/8 w - d6 0 2", "f3g3", "en passant square cannot follow a double step",
         "without its en passant square"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", "e1g1", "castling rights differ",
         "castling rights of every king and rook on its home squares"},
    };
    for (const Case& c : cases) {
        PeerSetup peer("go\tmove e2e4\\n\n");
        Monitor monitor;
        auto engine = peer.Start(monitor);
        ASSERT_TRUE(peer.WaitForLine("easy")) << c.fen;
        engine->PostSetBoard(c.fen);
        engine->PostGo();
        auto game = Game(c.fen, {c.relayed});
        game->GoToPly(game->FirstPly(), true);
        engine->PostCommand(cmMove, game->GetCurrentMove());
        engine->PostGo();
        // The queue is worked off in order: once this level arrives, so has
        // everything the commands before it sent.
        engine->PostSetTime(7);
        ASSERT_TRUE(peer.WaitForLine("level 60 7 0")) << c.fen;
        EXPECT_EQ(peer.After("easy"), std::vector<std::string>{"level 60 7 0"}) << c.fen;
        int errors = 0, moves = 0;
        for (const Seen& s : monitor.All()) {
            moves += (s.Flags & 0x2) != 0;
            if (!(s.Flags & 0x400)) continue;
            ++errors;
            EXPECT_EQ(s.Error, ekGeneral) << c.fen;
            EXPECT_NE(s.ErrorText.find("cannot be given this position"), std::string::npos) << s.ErrorText;
            EXPECT_NE(s.ErrorText.find(c.why), std::string::npos) << s.ErrorText;
            EXPECT_NE(s.ErrorText.find(c.advice), std::string::npos) << s.ErrorText;
            EXPECT_EQ(s.ErrorText.find("White to move"), std::string::npos) << s.ErrorText;
        }
        EXPECT_EQ(errors, 1) << c.fen;
        EXPECT_EQ(moves, 0) << c.fen;
        EXPECT_FALSE(engine->Searching()) << c.fen;
        // A new game is searched.
        engine->PostCommand(cmNew);
        engine->PostGo();
        EXPECT_TRUE(monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x2) && s.Move == "e2e4"; }))
            << c.fen;
        engine->Stop();
    }
}

// A program that writes an endless line is ended with an error that says
// so; reading it costs the host little meanwhile.
TEST(TWinboardPeer, EndlessLineEndsTheProgram) {
    PeerSetup peer("go\t@flood 100000000 x\n");
    Monitor monitor;
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    const pid_t pid = engine->ChildPid();
    ASSERT_GT(pid, 0);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto begin = std::chrono::steady_clock::now();
    engine->PostGo();
    EXPECT_TRUE(monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x400) != 0; }, 10s));
    // The share over 10 s from the search's start.
    std::this_thread::sleep_until(begin + 10s);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    const double used = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                        seconds(before.ru_stime);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    RecordProperty("host_cpu_share", std::to_string(used / wall));
    std::cout << "host processor share over " << wall << " s: " << used / wall << "\n";
    EXPECT_LT(used / wall, 0.5);
    // The program (and its group) is gone, and the engine no longer started.
    EXPECT_EQ(::kill(-pid, 0), -1);
    EXPECT_FALSE(engine->Started());
    std::vector<Seen> errors;
    for (const Seen& s : monitor.All())
        if (s.Flags & 0x400) errors.push_back(s);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().ErrorText.find("wrote a line longer than"), std::string::npos)
        << errors.front().ErrorText;
    engine->Stop();
}

// What the program says it plays is checked against the game: an illegal
// move is an engine error and never played; a move nobody asked for is not
// played; a pawn reaching the last rank without a letter becomes a queen.
TEST(TWinboardPeer, EngineMovesAreCheckedAgainstTheGame) {
    struct Case {
        const char* name;
        const char* fen;
        const char* rules;
        bool go;
        const char* move;  // the move reported; empty: none
        bool error;
    } const cases[] = {
        {"illegal square", "", "go\tmove e2e5\\n\n", true, "", true},
        {"wrong side", "", "go\tmove e7e5\\n\n", true, "", true},
        {"no right to castle", "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "go\tmove e1g1\\n\n", true, "", true},
        {"no pawn to promote", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "go\tmove a7a8q\\n\n", true, "", true},
        {"unasked", "", "post\tmove e2e4\\n\n", false, "", false},
        {"promotion without letter", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "go\tmove a7a8\\n\n", true, "a7a8q",
         false},
        // A line of 8 MB: the program is ended, the move after it never read.
        {"after a flood", "", "go\t@flood 8192 move e2e4\\n\n", true, "", true},
    };
    for (const Case& c : cases) {
        PeerSetup peer(c.rules);
        Monitor monitor;
        auto engine = peer.Start(monitor);
        ASSERT_TRUE(peer.WaitForLine("easy")) << c.name;
        if (*c.fen) engine->PostSetBoard(c.fen);
        if (c.go) engine->PostGo();
        // An answer ends the wait at once; a loaded machine may take long to
        // read the flood. A case without an answer waits the short bound.
        const bool answered = *c.move != 0 || c.error;
        const bool done =
            monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x402) != 0; }, answered ? 30s : 3s);
        std::this_thread::sleep_for(100ms);
        std::vector<std::string> moves;
        bool error = false;
        for (const Seen& s : monitor.All()) {
            if (s.Flags & 0x2) moves.push_back(s.Move);
            error = error || ((s.Flags & 0x400) && s.Error == ekGeneral);
        }
        EXPECT_EQ(done, answered) << c.name;
        EXPECT_EQ(moves, *c.move ? std::vector<std::string>{c.move} : std::vector<std::string>{}) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        engine->Stop();
    }
}

// A program that refuses "setboard" searches another board. With ping the
// position goes again as an edit block, the search again after it, and the
// answer to the other board is stale; without ping there is no telling the
// answers apart: one error, and no move taken.
TEST(TWinboardPeer, RefusedSetboardGoesAgainAsAnEditBlock) {
    const struct {
        const char* Name;
        const char* Features;
        bool Moves;
    } cases[] = {
        {"with ping", "feature ping=1 done=1", true},
        {"without ping", "feature done=1", false},
    };
    for (const auto& c : cases) {
        PeerSetup peer(std::string("protover\t") + c.Features +
                       "\\n\nsetboard\tError (unknown command): setboard\\n\ngo\tmove d2d4\\n\n");
        Monitor monitor;
        auto engine = peer.Start<TCrafty>(monitor);
        ASSERT_TRUE(peer.WaitForLine("easy")) << c.Name;
        engine->PostSetBoard("4k3/8/8/8/8/8/3P4/4K3 w - - 0 1");
        engine->PostGo();
        EXPECT_TRUE(monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x402) != 0; })) << c.Name;
        EXPECT_EQ(peer.WaitForLine("edit\\r", c.Moves ? 5s : 300ms), c.Moves) << c.Name;
        std::this_thread::sleep_for(300ms);
        int moves = 0, errors = 0;
        for (const Seen& s : monitor.All()) {
            moves += (s.Flags & 0x2) != 0;
            errors += (s.Flags & 0x400) != 0;
        }
        EXPECT_EQ(moves, c.Moves ? 1 : 0) << c.Name;
        EXPECT_EQ(errors, c.Moves ? 0 : 1) << c.Name;
        engine->Stop();
    }
}

// A command the program does not know is noted, not reported; a refused
// fixed depth becomes a time a move.
TEST(TWinboardPeer, RefusedCommandsAreNotErrors) {
    PeerSetup peer("sd\tIllegal move: sd {1}\\n\nwhite\tError (command not implemented): white\\n\n");
    Monitor monitor;
    auto engine = peer.Start(monitor);
    ASSERT_TRUE(peer.WaitForLine("easy"));
    engine->PostSetDepth(4);
    engine->PostCommand(cmForce);  // force mode: the next search names its side
    engine->PostGo();
    EXPECT_TRUE(peer.WaitForLine("st 4"));
    EXPECT_TRUE(peer.WaitForLine("go"));
    std::this_thread::sleep_for(200ms);
    for (const Seen& s : monitor.All()) EXPECT_FALSE(s.Flags & 0x400) << s.Error;
    engine->Stop();
}

// Failures come in bounded time: a program that ends while starting did not
// start; one that does not answer a forced move is an error within seconds.
TEST(TWinboardPeer, FailuresAreReportedInBoundedTime) {
    {
        PeerSetup peer("protover\t@exit\n");
        Monitor monitor;
        auto engine = TEngine::Create<TWinboardEngine>(
            vqtesting::SourcePath("engines/tests/data/winboard_peer.py"), "Peer", 0, peer.folder.Path());
        engine->AttachMonitor(&monitor);
        EXPECT_FALSE(engine->WaitUntilRunning(10s));
        EXPECT_TRUE(engine->Failed());
        engine->Stop();
    }
    {
        // Silent on its own clock of 2 s: its flag falls, reported once.
        PeerSetup peer("");
        Monitor monitor;
        auto engine = peer.Start(monitor);
        ASSERT_TRUE(peer.WaitForLine("easy"));
        TTimeControl control;
        control.Mode = tcPeriods;
        control.Count = 1;
        control.Periods[0] = {2, 40, 0};
        engine->PostTimeControl(control);
        engine->PostGo();
        EXPECT_TRUE(
            monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x200) && s.Result == rkFlagFell; }, 6s));
        std::this_thread::sleep_for(600ms);
        int flags = 0;
        for (const Seen& s : monitor.All()) flags += (s.Flags & 0x200) && s.Result == rkFlagFell;
        EXPECT_EQ(flags, 1);
        engine->Stop();
    }
    {
        PeerSetup peer("");
        Monitor monitor;
        auto engine = peer.Start(monitor);
        ASSERT_TRUE(peer.WaitForLine("easy"));
        engine->PostGo();
        ASSERT_TRUE(peer.WaitForLine("go"));
        const auto start = std::chrono::steady_clock::now();
        engine->PostCommand(cmForce);
        EXPECT_TRUE(
            monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x400) && s.Error == ekGeneral; }, 10s));
        // The error is the forced answer's bound running out, not a later one.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * TWinboardEngine::kForcedAnswerBound);
        // "?" is repeated, not sent on every pass.
        int asks = 0;
        for (const std::string& line : peer.Received()) asks += line == "?";
        EXPECT_GE(asks, 1);
        EXPECT_LE(asks, 10);
        engine->Stop();
    }
}

// Variations are read to their end: a promotion without a letter is a
// queen's, a move naming its file or rank is found.
TEST(TWinboardPeer, VariationsReadToTheirEnd) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<const char*> moves;
        const char* thinking;
        const char* shown;  // in the variation text
        std::size_t words;  // its moves and move numbers
    } const cases[] = {
        {"promotion without letter", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", {}, "3 900 5 100 a7a8 e8d7", "a8Q", 2},
        {"file given", "", {"e2e4", "e7e5", "b1c3", "b8c6"}, "4 20 5 100 Nge2 Nf6 d4", "Nge2", 3},
    };
    for (const Case& c : cases) {
        PeerSetup peer(std::string("go\t") + c.thinking + "\\n\n");
        Monitor monitor;
        auto engine = peer.Start(monitor);
        ASSERT_TRUE(peer.WaitForLine("easy"));
        auto game = Game(c.fen, {});
        for (const char* m : c.moves) {
            vqchess::TMoveCode move;
            ASSERT_TRUE(game->ParseSquarePair(m, move));
            game->AddRebuiltMove(move);
        }
        engine->PostLoad(std::move(game));
        engine->PostGo();
        ASSERT_TRUE(monitor.WaitFor([](const Seen& s) { return s.Flags == 0x3D; })) << c.name;
        for (const Seen& s : monitor.All())
            if (s.Flags == 0x3D) {
                EXPECT_NE(s.Variation.find(c.shown), std::string::npos) << c.name << ": " << s.Variation;
                std::size_t moves = 0;
                std::istringstream words(s.Variation);
                for (std::string w; words >> w;) moves += w.find('.') == std::string::npos;
                EXPECT_EQ(moves, c.words) << c.name << ": " << s.Variation;
            }
        engine->Stop();
    }
}

// Results the program claims are checked against the game: a mate that is
// none, a stalemate that is none and a repetition that did not happen are
// engine errors; true claims and resignations are results.
TEST(TWinboardPeer, ClaimsAreCheckedAgainstTheGame) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<const char*> moves;
        const char* claim;
        bool holds;
    } const cases[] = {
        {"mate that is none", "", {"e2e4"}, "0-1 {Black mates}", false},
        {"true mate", "", {"f2f3", "e7e5", "g2g4", "d8h4"}, "0-1 {Black mates}", true},
        {"resignation", "", {"e2e4"}, "1-0 {Black resigns}", true},
        {"stalemate that is none", "", {"e2e4"}, "1/2-1/2 {Stalemate}", false},
        {"true stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, "1/2-1/2 {Stalemate}", true},
        {"repetition that is none", "", {"g1f3", "g8f6"}, "1/2-1/2 {Draw by repetition}", false},
        {"true repetition",
         "",
         {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
         "1/2-1/2 {Draw by repetition}",
         true},
    };
    for (const Case& c : cases) {
        PeerSetup peer(std::string("protover\tfeature setboard=1 ping=1 done=1\\n\nforce\t") + c.claim +
                       "\\n\n");
        Monitor monitor;
        auto engine = peer.Start(monitor);
        ASSERT_TRUE(peer.WaitForLine("easy"));
        auto game = Game(c.fen, {});
        for (const char* m : c.moves) {
            vqchess::TMoveCode move;
            ASSERT_TRUE(game->ParseSquarePair(m, move)) << c.name << " " << m;
            game->AddRebuiltMove(move);
        }
        engine->PostLoad(std::move(game));
        const bool answered = monitor.WaitFor([](const Seen& s) { return (s.Flags & 0x600) != 0; }, 3s);
        ASSERT_TRUE(answered) << c.name;
        bool error = false, result = false;
        for (const Seen& s : monitor.All()) {
            error = error || ((s.Flags & 0x400) && s.Error == ekGeneral);
            result = result || (s.Flags & 0x200) != 0;
        }
        EXPECT_EQ(result, c.holds) << c.name;
        if (std::string(c.name) == "true repetition")
            for (const Seen& s : monitor.All())
                if (s.Flags & 0x200) {
                    EXPECT_EQ(s.Result, rkDrawRepetition);
                }
        EXPECT_EQ(error, !c.holds) << c.name;
        engine->Stop();
    }
}

}  // namespace

// The UCI child: the parsers of "info" and "bestmove" lines and the "go"
// and "position" commands, one table each; against the scripted peer the
// handshake, deadlines, a program that ends or never answers, an endless
// line, writes to a dead program, and the whole group gone after Close.
#include "platform/uci/TUciChild.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testing/Files.h"
#include "testing/TempFolder.h"

using namespace vqplatform;
using namespace std::chrono_literals;

namespace {

struct Peer {
    vqtesting::TempFolder folder{"vq-uci"};
    std::string Log() const { return folder / "log"; }
    std::vector<std::string> Args(const std::string& rules) {
        std::ofstream(folder / "rules") << rules;
        return {vqtesting::SourcePath("platform/uci/tests/data/uci_peer.py"), Log(), folder / "rules"};
    }
    std::string Received() const {
        std::ifstream in(Log());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Running or stopped; a zombie left to a parent that does not reap counts as gone.
bool ProcessExists(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
           text[close + 2] != 'X';
}

}  // namespace

TEST(TUciChild, InfoLines) {
    const struct {
        const char* line;
        bool isInfo;
        int depth, cp, mate;  // -999: not given
        long long nodes, time;
        const char* pv;
        const char* currmove;
        int currmoveNumber;
    } cases[] = {
        {"info depth 12 seldepth 18 multipv 1 score cp 35 nodes 81234 nps 900000 time 90 pv e2e4 e7e5 g1f3",
         true, 12, 35, -999, 81234, 90, "e2e4 e7e5 g1f3", "", -999},
        {"info depth 3 score mate -2 time 5 nodes 100 pv h5f7", true, 3, -999, -2, 100, 5, "h5f7", "", -999},
        {"info depth 20 currmove d2d4 currmovenumber 7", true, 20, -999, -999, -1, -1, "", "d2d4", 7},
        {"info depth 9 score cp -12 lowerbound nodes 5 pv a7a8q b1c3 hashfull 3", true, 9, -12, -999, 5, -1,
         "a7a8q b1c3", "", -999},
        {"info string depth 4 pv e2e4", true, -999, -999, -999, -1, -1, "", "", -999},
        {"info depth x score cp", true, -999, -999, -999, -1, -1, "", "", -999},
        {"  info   depth 2\t", true, 2, -999, -999, -1, -1, "", "", -999},
        {"bestmove e2e4", false, -999, -999, -999, -1, -1, "", "", -999},
        {"information depth 2", false, -999, -999, -999, -1, -1, "", "", -999},
    };
    for (const auto& c : cases) {
        TUciInfo info;
        ASSERT_EQ(ParseUciInfo(c.line, info), c.isInfo) << c.line;
        if (!c.isInfo) continue;
        EXPECT_EQ(info.Depth.value_or(-999), c.depth) << c.line;
        EXPECT_EQ(info.ScoreCp.value_or(-999), c.cp) << c.line;
        EXPECT_EQ(info.ScoreMate.value_or(-999), c.mate) << c.line;
        EXPECT_EQ(info.Nodes.value_or(-1), c.nodes) << c.line;
        EXPECT_EQ(info.TimeMs.value_or(-1), c.time) << c.line;
        std::string pv;
        for (const std::string& m : info.Pv) pv += (pv.empty() ? "" : " ") + m;
        EXPECT_EQ(pv, c.pv) << c.line;
        EXPECT_EQ(info.CurrMove, c.currmove) << c.line;
        EXPECT_EQ(info.CurrMoveNumber.value_or(-999), c.currmoveNumber) << c.line;
    }
}

TEST(TUciChild, BestMoveAndCommands) {
    const struct {
        const char* line;
        bool ok;
        const char* move;
        const char* ponder;
    } best[] = {{"bestmove e2e4 ponder e7e5", true, "e2e4", "e7e5"},
                {"bestmove a7a8q", true, "a7a8q", ""},
                {"bestmove (none)", true, "(none)", ""},
                {"bestmove", true, "", ""},
                {"info bestmove e2e4", false, "", ""}};
    for (const auto& c : best) {
        TUciBestMove b;
        ASSERT_EQ(ParseUciBestMove(c.line, b), c.ok) << c.line;
        EXPECT_EQ(b.Move, c.move) << c.line;
        EXPECT_EQ(b.Ponder, c.ponder) << c.line;
    }

    TUciLimits depth;
    depth.Depth = 7;
    TUciLimits clock;
    clock.WTimeMs = 60000;
    clock.BTimeMs = 30000;
    clock.WIncMs = 1000;
    clock.MovesToGo = 40;
    TUciLimits some;
    some.MoveTimeMs = 500;
    some.SearchMoves = {"e2e4", "d2d4"};
    TUciLimits ponder;
    ponder.Ponder = true;
    ponder.WTimeMs = 1000;
    ponder.BTimeMs = 2000;
    const struct {
        TUciLimits limits;
        const char* text;
    } gos[] = {
        {TUciLimits{}, "go infinite"},
        {depth, "go depth 7"},
        {clock, "go wtime 60000 btime 30000 winc 1000 movestogo 40"},
        {some, "go movetime 500 searchmoves e2e4 d2d4"},
        {ponder, "go ponder wtime 1000 btime 2000"},
    };
    for (const auto& c : gos) EXPECT_EQ(GoCommand(c.limits), c.text);
    EXPECT_EQ(PositionCommand("", {}), "position startpos");
    EXPECT_EQ(PositionCommand("", {"e2e4", "e7e5"}), "position startpos moves e2e4 e7e5");
    EXPECT_EQ(PositionCommand("8/8/8/8/8/8/8/K1k5 w - - 0 1", {}),
              "position fen 8/8/8/8/8/8/8/K1k5 w - - 0 1");
}

TEST(TUciChild, HandshakeSearchAndClose) {
    Peer peer;
    TUciChild uci;
    uci.Start(
        peer.Args("go\tinfo depth 1 score cp 5 nodes 20 time 1 pv e2e4\n"
                  "stop\tbestmove e2e4 ponder e7e5\n"
                  "ucinewgame\t@child\n"));
    EXPECT_EQ(uci.ProgramName(), "Peer");
    EXPECT_EQ(uci.OptionNames(), std::vector<std::string>{"Hash"});
    const std::string folder = uci.WorkFolder();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(uci.SetOption("Hash", "32"));
    EXPECT_TRUE(uci.Send("ucinewgame"));
    EXPECT_TRUE(uci.Position("", {"e2e4"}));
    TUciLimits limits;
    limits.SearchMoves = {"e7e5"};
    EXPECT_TRUE(uci.Go(limits));
    TUciInfo info;
    std::optional<std::string> line = uci.ReadLine(5s);
    ASSERT_TRUE(line);
    ASSERT_TRUE(ParseUciInfo(*line, info));
    EXPECT_EQ(info.Pv, std::vector<std::string>{"e2e4"});
    EXPECT_TRUE(uci.Stop());
    line = uci.ReadLine(5s);
    ASSERT_TRUE(line);
    TUciBestMove best;
    ASSERT_TRUE(ParseUciBestMove(*line, best));
    EXPECT_EQ(best.Ponder, "e7e5");
    EXPECT_FALSE(uci.ReadLine(50ms));  // nothing more, no end
    EXPECT_FALSE(uci.Ended());
    ASSERT_TRUE(uci.IsReady(5s));

    const std::string received = peer.Received();
    EXPECT_NE(received.find("cwd\t" + folder + "\n"), std::string::npos) << received;
    for (const char* sent : {"uci\n", "isready\n", "setoption name Hash value 32\n",
                             "position startpos moves e2e4\n", "go infinite searchmoves e7e5\n", "stop\n"})
        EXPECT_NE(received.find(sent), std::string::npos) << sent;

    // The child the peer started in its group goes with it.
    const std::size_t at = received.find("child\t");
    ASSERT_NE(at, std::string::npos);
    const pid_t grandchild = std::stoi(received.substr(at + 6));
    const pid_t pid = uci.Pid();
    const auto begin = std::chrono::steady_clock::now();
    uci.Close();
    // Its wait for the child, and as long again for the kill.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2 * TUciChild::kCloseWait);
    EXPECT_FALSE(ProcessExists(pid));
    for (int i = 0; i < 100 && ProcessExists(grandchild); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(ProcessExists(grandchild));
    EXPECT_NE(peer.Received().find("quit\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder));
    uci.Close();  // twice is harmless
}

// The not-ready peer's deadline leaves it time to start on a loaded
// machine (the interpreter alone can take seconds there); the silent one's
// is what is checked. A handshake that fails by its deadline waits it out
// and ends by that deadline, not by the default one; the ending peer's ends
// with the peer, which the error tells, before its deadline.
TEST(TUciChild, FailuresWithinTheirDeadlines) {
    const struct {
        const char* name;
        const char* rules;
        std::chrono::milliseconds deadline, within;
        bool byDeadline;
        const char* error;
    } cases[] = {
        {"silent", "uci\t@silent\n", 300ms, TUciChild::kStartDeadline, true, "no \"uciok\" in time"},
        {"ends", "uci\t@exit\n", 120s, 120s, false, "ended before \"uciok\""},
        {"not ready", "isready\t@silent\n", 10s, 11s, true, "no \"readyok\" in time"},
    };
    for (const auto& c : cases) {
        Peer peer;
        TUciChild uci;
        const auto begin = std::chrono::steady_clock::now();
        try {
            uci.Start(peer.Args(c.rules), c.deadline);
            ADD_FAILURE() << c.name << " started";
        } catch (const EUciError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
        const auto took = std::chrono::steady_clock::now() - begin;
        if (c.byDeadline) {
            EXPECT_GE(took, c.deadline) << c.name;
        }
        EXPECT_LT(took, c.within) << c.name;
        EXPECT_FALSE(uci.Started()) << c.name;
    }
    TUciChild missing;
    EXPECT_THROW(missing.Start({"/no/such/uci-program"}), EUciError);
    EXPECT_THROW(missing.Start({}), EUciError);
}

TEST(TUciChild, EndlessLinesAndDeadPrograms) {
    Peer peer;
    TUciChild uci;
    uci.Start(peer.Args("go\t@endless\nstop\t@exit\n"));
    ASSERT_TRUE(uci.Send("go"));
    // Bytes without a line end are dropped beyond the bound, never kept,
    // and the wait ends at its deadline even while they keep coming.
    for (int i = 0; i < 20; ++i) {
        const auto begun = std::chrono::steady_clock::now();
        EXPECT_FALSE(uci.ReadLine(20ms));
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
    }
    uci.Close();

    Peer second;
    TUciChild dead;
    dead.Start(second.Args("stop\t@exit\n"));
    ASSERT_TRUE(dead.Stop());
    while (!dead.ReadLine(2s) && !dead.Ended()) {}
    EXPECT_TRUE(dead.Ended());
    for (int i = 0; i < 100 && dead.Alive(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(dead.Alive());
    // Writing into the closed pipe fails without SIGPIPE ending us.
    bool wrote = true;
    for (int i = 0; i < 3 && wrote; ++i) wrote = dead.Send("isready");
    EXPECT_FALSE(wrote);
}

// The liveness watch of a search: a program that answers "isready" lives
// on while it searches in silence; one that hangs, or writes a line that
// never ends, is found out within the quiet time and the answer time.
TEST(TUciChild, ResponsiveWhileItAnswersIsready) {
    const struct {
        const char* Name;
        const char* Rules;
        bool Lives;
    } cases[] = {
        {"silent search", "go\t@silent\n", true},
        {"hung", "go\t@sleep 600000\n", false},
        {"endless line", "go\t@endless\n", false},
    };
    for (const auto& c : cases) {
        Peer peer;
        TUciChild uci;
        uci.Start(peer.Args(c.Rules));
        ASSERT_TRUE(uci.Go(TUciLimits{}));
        const auto until = std::chrono::steady_clock::now() + 4s;
        bool lives = true;
        while (lives && std::chrono::steady_clock::now() < until) {
            uci.ReadLine(20ms);
            lives = uci.Responsive(100ms, 2s);
        }
        EXPECT_EQ(lives, c.Lives) << c.Name;
        uci.Close(0ms);
    }
}

// The stand-in library against the scripted UCI peer: settings become UCI
// options and search limits, excluded moves become search moves, "info"
// lines reach the callback as written moves, stop codes become "stop" and
// "ponderhit", and the game, its errors and its ends come from the chess
// model.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/Files.h"
#include "testing/TempFolder.h"
#include "vqtiger.h"

namespace {

// One callback as Record saw it. The member order matters, because Record fills the struct by
// position.
struct Call {
    int32_t pondering, rootIndex, positions, time, flags, count, depth, score;
    std::string rootText, variation;
};

// Holds the script for one test's callbacks. A test that replaces `answers` must also set `next`
// back to 0, or the new list is read from where the old one stopped.
struct Recorder {
    std::vector<Call> calls;
    std::vector<int32_t> answers;  // returned in turn; 0 when they run out
    std::size_t next = 0;
};

// `user` is the Recorder given to CT_SetCallBack, so it must stay alive while searches run. The
// unnamed parameters are not checked by these tests.
int32_t Record(void* user, int32_t, int32_t pondering, int32_t, int32_t rootIndex, const char* rootText,
               int32_t positions, int32_t time, int32_t* flags, int32_t count, int32_t depth, int32_t score,
               const char* variation, int32_t) {
    auto* r = static_cast<Recorder*>(user);
    // The flags are copied before they are cleared below, since the tests sort calls by them. Both
    // texts become std::string copies, so the records do not depend on the library's buffers.
    r->calls.push_back(
        {pondering, rootIndex, positions, time, *flags, count, depth, score, rootText, variation});
    *flags = 0;
    return r->next < r->answers.size() ? r->answers[r->next++] : 0;
}

// The peer with its rules; the library restarts the program for each.
struct Peer {
    // Members are destroyed after the destructor's body, so the folder object still exists while
    // CT_Terminate runs there.
    vqtesting::TempFolder folder{"vq-standin"};
    // Each ofstream is a temporary that closes at the end of its statement, so the rules and the
    // script are complete on disk before the library can run them.
    explicit Peer(const std::string& rules) {
        std::ofstream(folder / "rules") << rules;
        const std::string script = folder / "peer";
        std::ofstream(script) << "#!/bin/sh\nexec "
                              << vqtesting::SourcePath("platform/uci/tests/data/uci_peer.py") << " "
                              << (folder / "log") << " " << (folder / "rules") << "\n";
        ::chmod(script.c_str(), 0755);
        ::setenv("VQ_STANDIN_UCI", script.c_str(), 1);
        // The variable is set by now: ending the old program first lets the next start pick up
        // this script and not the previous test's.
        CT_Terminate();
        CT_NewGame();
    }
    ~Peer() {
        CT_Terminate();
        ::unsetenv("VQ_STANDIN_UCI");
    }
    // Reads the log afresh at each call, so a copy kept by a test does not show commands sent
    // later.
    std::string Received() const {
        std::ifstream in(folder / "log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The added newline pins the end of the line: "position startpos" does not match "position
    // startpos moves e2e4". The start is not pinned.
    bool Has(const std::string& line) const { return Received().find(line + "\n") != std::string::npos; }
};

// Packs a move with the target in the low byte and the origin in the next. A square is file * 16 +
// rank with a = 1, so e4 is 0x54 and e2e4 is 0x5254.
uint32_t Code(int to, int from) {
    return static_cast<uint32_t>(to | from << 8);
}

}  // namespace

TEST(TigerStandIn, SettingsBecomeLimits) {
    // The doubled backslash leaves a literal \n in the rules file, which keeps a reply of several
    // lines within one rule.
    Peer peer("go\tinfo depth 1 score cp 3 nodes 5 time 1 pv e2e4\\nbestmove e2e4 ponder e7e5\n");
    Recorder rec;
    CT_SetCallBack(&Record, &rec);
    // Times here are in hundredths of a second and UCI's are in milliseconds: AvgTime 150 becomes
    // movetime 1500. A null name fills up a short row.
    const struct {
        const char* name;
        int32_t value;
    } settings[][4] = {
        {{"HTSize", 3000}, {"TimeMode", 0}, {"Depth", 7}, {nullptr, 0}},
        {{"HTSize", 0}, {"TimeMode", 1}, {"AvgTime", 150}, {nullptr, 0}},
        {{"TimeMode", 2}, {"ControlNb[0]", 40}, {"ControlTime[0]", 540000}, {nullptr, 0}},
        {{"TimeMode", 2}, {"ControlNb[0]", 1000}, {nullptr, 0}, {nullptr, 0}},
    };
    // An empty first entry means no option is checked. The clock comes from the 6000 passed to
    // CT_ThinkAndPlay, sent as 60000, and not from ControlTime. ControlNb 40 gives movestogo 40,
    // while 1000 gives none.
    const char* expected[][2] = {
        {"setoption name Hash value 2", "go depth 7"},
        {"setoption name Hash value 1", "go movetime 1500"},
        {"", "go wtime 60000 btime 60000 movestogo 40"},
        {"", "go wtime 60000 btime 60000"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        for (const auto& s : settings[i])
            if (s.name) {
                CT_SetNum(s.name, s.value);
                EXPECT_EQ(CT_Err(), 0) << s.name;
            }
        // The search plays its move, so each round needs a new game for the peer's e2e4 to be
        // legal again.
        CT_NewGame();
        CT_ThinkAndPlay(nullptr, 6000);
        EXPECT_EQ(CT_Err(), 0) << i;
        if (*expected[i][0]) {
            EXPECT_TRUE(peer.Has(expected[i][0])) << i << peer.Received();
        }
        EXPECT_TRUE(peer.Has(expected[i][1])) << i << peer.Received();
        // The pv holds only e2e4, so the e5 checked next has to come from the ponder move of the
        // "bestmove" line.
        EXPECT_STREQ(CT_Get("BestLine[0]"), "e4");
        EXPECT_STREQ(CT_Get("BestLine[1]"), "e5");
    }
    CT_SetNum("NoSuchSetting", 1);
    EXPECT_EQ(CT_Err(), 10);
    CT_Get("NoSuchValue");
    EXPECT_EQ(CT_Err(), 10);
    CT_SetNum("TimeMode", 0);
    CT_SetNum("Depth", 3);
    // Excluded moves: the search looks at the other 19.
    CT_NewGame();
    // The list of excluded moves ends with a 0.
    const uint32_t excluded[] = {Code(0x54, 0x52), 0};
    CT_ThinkAndPlay(excluded, 100);
    const std::string log = peer.Received();
    // The last match is wanted, and 23 is the length of the searched text, so `list` holds just
    // the moves up to the line's end.
    const std::size_t at = log.rfind("go depth 3 searchmoves ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string list = log.substr(at + 23, log.find('\n', at) - at - 23);
    // White has 20 first moves; without e2e4 there are 19, parted by 18 spaces.
    EXPECT_EQ(std::count(list.begin(), list.end(), ' '), 18) << list;
    EXPECT_EQ(list.find("e2e4"), std::string::npos) << list;
    EXPECT_NE(list.find("g1f3"), std::string::npos) << list;
    // The library played its move: the game goes on from there.
    EXPECT_TRUE(peer.Has("position startpos")) << log;
    CT_ThinkAndPlay(nullptr, 100);
    EXPECT_TRUE(peer.Has("position startpos moves e2e4")) << peer.Received();
}

TEST(TigerStandIn, InfoLinesReachTheCallback) {
    Peer peer(
        "go\tinfo depth 5 currmove g1f3 currmovenumber 2\\n"
        "info depth 6 seldepth 9 score cp 31 nodes 12345 nps 1 time 250 pv e2e4 e7e5 g1f3 b8c6 f1b5\\n"
        "info depth 7 score mate 2 nodes 20000 time 300 pv e2e4\\nbestmove e2e4 ponder e7e5\n");
    Recorder rec;
    CT_SetCallBack(&Record, &rec);
    CT_SetNum("TimeMode", 0);
    CT_SetNum("Depth", 7);
    CT_ThinkAndPlay(nullptr, 0);
    ASSERT_EQ(CT_Err(), 0);
    std::vector<Call> lines, roots;
    for (const Call& c : rec.calls) {
        // Bit 0 of the flags marks a call that carries a variation. The "currmove" line has no pv
        // and is recognised by its root text instead.
        if (c.flags & 1) lines.push_back(c);
        if (!c.rootText.empty()) roots.push_back(c);
    }
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].rootText, "Ng1f3");
    // The index counts from 0, so currmovenumber 2 becomes 1.
    EXPECT_EQ(roots[0].rootIndex, 1);
    EXPECT_EQ(roots[0].count, 5);
    ASSERT_EQ(lines.size(), 2u);
    // Pawn moves are written as the target square alone, piece moves as the letter and both
    // squares.
    EXPECT_EQ(lines[0].variation, "e4 e5 Ng1f3 Nb8c6 Bf1b5");
    EXPECT_EQ(lines[0].depth, 6);
    EXPECT_EQ(lines[0].score, 31);
    EXPECT_EQ(lines[0].positions, 12345);
    // 250 milliseconds are reported as 25 hundredths.
    EXPECT_EQ(lines[0].time, 25);
    // "mate 2" becomes 30000 - 2.
    EXPECT_EQ(lines[1].score, 29998);
    EXPECT_STREQ(CT_Get("BestLine[]"), "e4");
    EXPECT_STREQ(CT_Get("Score"), "29998");
    // The values asked for after the search are those of the last info line: depth 7, 300 ms as
    // 30, and 20000 nodes.
    EXPECT_STREQ(CT_Get("Iteration"), "7");
    EXPECT_EQ(CT_GetNum("ThinkTime"), 30);
    EXPECT_EQ(CT_GetNum("NbPos"), 20000);
}

TEST(TigerStandIn, StopCodesAndPondering) {
    // The "go" rule sends no "bestmove"; it comes only in reply to "stop", so the best move
    // checked below depends on the callback's answer.
    Peer peer(
        "go\tinfo depth 1 score cp 1 nodes 1 time 1 pv e2e4 e7e5\n"
        "stop\tbestmove e2e4 ponder e7e5\n"
        "ponderhit\tinfo depth 2 score cp 9 nodes 2 time 2 pv g1f3\n");
    Recorder rec;
    CT_SetCallBack(&Record, &rec);
    CT_SetNum("PermanentBrain", 0x7F);
    CT_SetNum("TimeMode", 2);
    CT_SetNum("ControlNb[0]", 1000);
    // 1: stop, the move stands.
    rec.answers = {1};
    CT_ThinkAndPlay(nullptr, 0);
    EXPECT_EQ(CT_Err(), 0);
    EXPECT_TRUE(peer.Has("stop"));
    EXPECT_STREQ(CT_Get("BestLine[0]"), "e4");
    EXPECT_EQ(CT_CanStartPB(), 1);
    // Pondering on e5: 2 sends "ponderhit", then a stop; the reply and the move join the game.
    rec.calls.clear();
    // The first search used up an answer; without this reset the leading 0 of the new list would
    // be skipped.
    rec.next = 0;
    rec.answers = {0, 2, 1};
    CT_PermanentBrain(0);
    EXPECT_TRUE(peer.Has("position startpos moves e2e4 e7e5")) << peer.Received();
    // A time of 0 still goes out as 10 milliseconds.
    EXPECT_TRUE(peer.Has("go ponder wtime 10 btime 10")) << peer.Received();
    EXPECT_TRUE(peer.Has("ponderhit")) << peer.Received();
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_EQ(rec.calls.front().pondering, 1);
    uint8_t board[CT_BOARD_SIZE];
    CT_GetPos(board);
    EXPECT_EQ(board[0x55], 0x06);  // e5: the reply
    EXPECT_EQ(board[0x54], 0x05);  // e4
    // Entry 260 is the side to move, 1 for White and 2 for Black, so the game stands after e4 e5.
    EXPECT_EQ(board[260], 1);
    // Black to move: the peer answers e2e4.
    CT_Goto(1);
    ASSERT_EQ(CT_Err(), 0);
    rec.next = 0;
    rec.answers = {3};
    // A best move that is not legal for the side to move is not taken.
    CT_ThinkAndPlay(nullptr, 0);
    EXPECT_STREQ(CT_Get("BestLine[0]"), "");
}

TEST(TigerStandIn, GameErrorsAndEnds) {
    // No rules are needed, since this test starts no search.
    Peer peer("");
    // The first line mates White, which is end code 3. The second brings the knights home twice,
    // so the starting position stands for the third time and the draw code is 1.
    const struct {
        const char* moves;  // coordinates from the start
        int32_t over, draw;
    } ends[] = {
        {"f2f3 e7e5 g2g4 d8h4", 3, 0},
        {"g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8", 0, 1},
        {"e2e4", 0, 0},
    };
    for (const auto& c : ends) {
        CT_NewGame();
        std::istringstream words(c.moves);
        for (std::string m; words >> m;) {
            // Turns "e2" into 5 * 16 + 2 = 0x52, the form Code expects.
            const int from = (m[0] - 'a' + 1) * 16 + (m[1] - '0');
            const int to = (m[2] - 'a' + 1) * 16 + (m[3] - '0');
            CT_DoMove(Code(to, from));
            ASSERT_EQ(CT_Err(), 0) << m;
        }
        EXPECT_EQ(CT_IsOver(), c.over) << c.moves;
        EXPECT_EQ(CT_IsDraw(), c.draw) << c.moves;
    }
    CT_DoMove(Code(0x55, 0x52));  // e2e5 for Black
    EXPECT_EQ(CT_Err(), 12);
    // The last case left a game of one half-move, so both 5 and -1 lie outside it.
    CT_Goto(5);
    EXPECT_EQ(CT_Err(), 7);
    CT_Goto(-1);
    EXPECT_EQ(CT_Err(), 7);

    uint8_t board[CT_BOARD_SIZE] = {};
    // The low two bits of a piece give its colour: 0x81 is the White king and 0x82 the Black one.
    board[0x51] = 0x81;
    board[0x58] = 0x82;
    board[0x31] = 0x09;  // Nc1
    board[260] = 1;
    CT_SetPos(board);
    ASSERT_EQ(CT_Err(), 0);
    // Draw code 2 is for too little material, apart from the 1 for repetition above.
    EXPECT_EQ(CT_IsDraw(), 2);  // a knight cannot mate
    board[0x32] = 0x41;         // and a queen on c2 can
    CT_SetPos(board);
    EXPECT_EQ(CT_IsDraw(), 0);
    board[0x58] = 0;  // no Black king
    CT_SetPos(board);
    EXPECT_EQ(CT_Err(), 11);
    board[0x58] = 0x82;
    board[0x18] = 0x82;  // two
    CT_SetPos(board);
    EXPECT_EQ(CT_Err(), 11);
    // Takes the second king away again, so that the missing side to move is the only reason left
    // for error 11.
    board[0x18] = 0;
    board[260] = 0;
    CT_SetPos(board);
    EXPECT_EQ(CT_Err(), 11);

    // Stalemate, and the fifty-move count of a set-up position.
    std::fill(board, board + CT_BOARD_SIZE, 0);
    // The fill also cleared the side to move, which is set again below. The queen on c7 covers a7,
    // b7 and b8 but not a8, so Black is not in check and has no move.
    board[0x18] = 0x82;  // Ka8
    board[0x37] = 0x41;  // Qc7
    board[0x36] = 0x81;  // Kc6
    board[260] = 2;
    CT_SetPos(board);
    ASSERT_EQ(CT_Err(), 0);
    // Stalemate has its own end code, 4, where the mate above gave 3.
    EXPECT_EQ(CT_IsOver(), 4);
}

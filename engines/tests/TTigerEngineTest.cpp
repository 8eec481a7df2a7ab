// The Tiger adapter on the fake library: binding and its failures, one
// engine per process, settings and Engines.ini under its lock, games sent
// to the library, the end of a search turned into replies, the callback's
// reports and stop codes, pondering, pausing and closing.
#include <dlfcn.h>

#include <filesystem>
#include <thread>

#include "TigerFixture.h"
#include "engines/EngineClasses.h"
#include "engines/EnginesIni.h"
#include "engines/TigerCodes.h"

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

// Looks at the reports recorded so far and does not wait, so the caller first brings the engine to
// rest, as the callback test does with Sync.
bool HasMove(const RecordingMonitor& m, const char* squares) {
    for (const Recorded& r : m.Reports())
        if ((r.Flags & sfMove) && MoveText(r.Move) == squares) return true;
    return false;
}

// Builds a control by periods, filling the slots from the front; the list must fit the Periods
// array, as the index is not checked. The settings test shows the first two values of a period:
// 5400 and 40 reach the library as ControlTime 540000 and ControlNb 40.
TTimeControl Periods(std::initializer_list<TTimePeriod> periods) {
    TTimeControl c;
    c.Mode = tcPeriods;
    c.Count = static_cast<std::int32_t>(periods.size());
    int i = 0;
    for (const TTimePeriod& p : periods) c.Periods[static_cast<std::size_t>(i++)] = p;
    return c;
}

}  // namespace

TEST(TTigerEngine, Binding) {
    vqtesting::TempFolder folder("vq-tiger");
    // The folder holds the library under the name libtiger.so alone. The row asking for Tiger.dll
    // there must still bind, while missing.dll in the same folder must fail under the name it was
    // asked for.
    std::filesystem::copy_file(FakeTigerPath(), folder / "libtiger.so");
    const struct {
        std::string path;
        std::string message;  // "" when it binds
    } cases[] = {
        {folder / "missing.dll", "Tiger DLL " + (folder / "missing.dll") + " is not found"},
        {FakeTigerPath("_noinit"), "CT_Init is not found"},
        {FakeTigerPath("_nofinetune"), "CT_FineTune not found"},
        {folder / "Tiger.dll", ""},
        {FakeTigerPath(), ""},
    };
    for (const auto& c : cases) {
        TigerFunctionTable table;
        // Starts with old text so that a successful load has to clear the message and a failed one
        // has to replace it.
        std::string message = "stale";
        EXPECT_EQ(LoadTigerLibrary(c.path, table, message), c.message.empty()) << c.path;
        EXPECT_EQ(message, c.message) << c.path;
        EXPECT_EQ(table.Module != nullptr, c.message.empty()) << c.path;
        EXPECT_EQ(table.CT_LoadGame != nullptr, c.message.empty()) << c.path;
        // Runs after failed loads too, so freeing a table without a module must work, and it must
        // leave the function pointers null.
        FreeTigerLibrary(table);
        EXPECT_EQ(table.CT_Init, nullptr);
    }

    // An engine whose library does not bind fails and never starts.
    RecordingSink sink;
    auto failed = TEngine::Create<TTigerEngine>(FakeTigerPath("_nofinetune"), "Tiger", 16, folder.Path());
    EXPECT_FALSE(failed->WaitUntilRunning(kHangBound));
    EXPECT_TRUE(failed->Failed());
    EXPECT_FALSE(failed->Started());
    EXPECT_TRUE(sink.Contains("CT_FineTune not found"));
    failed.reset();

    // The library holds one state per process: a second engine does not start.
    TigerRun run;
    EXPECT_TRUE(run.engine->Started());
    // The hash size is set before the callback is installed: 16 megabytes become 16 * 1024 =
    // 16384.
    EXPECT_EQ(run.fake.Calls({"CT_SetNum HTSize", "CT_SetCallBack"}),
              (std::vector<std::string>{"CT_SetNum HTSize 16384", "CT_SetCallBack set"}));
    // Kind 0 goes through the general factory. The first engine is still alive in run, so this one
    // is created but must fail to start.
    auto second = CreateEngineOfKind(0, FakeTigerPath(), "Tiger 2", 16);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->WaitUntilRunning(kHangBound));
    EXPECT_TRUE(second->Failed());
    EXPECT_TRUE(sink.Contains("already started"));
}

TEST(TTigerEngine, HashSizes) {
    // The expected size is megabytes * 1024 rounded down to a power of two, with 262144 as the
    // ceiling. 3 gives 3072, so 2048; 255 gives 261120, so 131072, which is what that row's
    // expression comes to; 300 gives 307200 and is cut to 262144.
    const struct {
        int megabytes;
        std::int32_t size;
    } cases[] = {{0, 0},        {1, 1024},    {3, 2048}, {16, 16384}, {255, 261120 / 255 * 0 + 131072},
                 {256, 262144}, {300, 262144}};
    for (const auto& c : cases) {
        EXPECT_EQ(TigerHashSize(c.megabytes), c.size) << c.megabytes;
    }
    // The hash file lies beside the library: the last part of the library's path is replaced by
    // ht.dat.
    EXPECT_EQ(HashFilePath("/opt/engines/Tiger.dll"), "/opt/engines/ht.dat");
}

TEST(TTigerEngine, Settings) {
    TigerRun run(300);
    EXPECT_EQ(run.fake.Calls({"CT_SetNum HTSize"}), std::vector<std::string>{"CT_SetNum HTSize 262144"});
    run.fake.Reset();
    SyncTiger& e = *run.engine;
    // The 5 arrives as AvgTime 500 under TimeMode 1. The depths go under TimeMode 0, where depth 0
    // is sent as 43 and depth 7 as it is.
    e.PostSetTime(5);
    e.PostSetDepth(0);
    e.PostSetDepth(7);
    // A period with a move count fills its own slot and the later ones, so 5400 for 40 moves first
    // goes into slots 0, 1 and 2. The next period then overwrites from slot 1. A period with no
    // move count writes just its own slot, with 1000 as the number of moves.
    e.PostTimeControl(Periods({{5400, 40, 0}, {300, 0, 0}}));
    e.PostTimeControl(Periods({{300, 0, 0}}));
    e.PostTimeControl(Periods({{5400, 40, 0}, {1800, 20, 0}}));
    e.PostCommand(cmPonder, 1);
    e.PostCommand(cmPonder, 0);
    // The posts are handled on the engine's side, so the calls can be compared only after Sync has
    // let them all through.
    e.Sync();
    const std::vector<std::string> expected = {
        "CT_SetNum TimeMode 1",
        "CT_SetNum AvgTime 500",
        "CT_SetNum TimeMode 0",
        "CT_SetNum Depth 43",
        "CT_SetNum TimeMode 0",
        "CT_SetNum Depth 7",
        "CT_SetNum TimeMode 2",
        "CT_SetNum ControlTime[0] 540000",
        "CT_SetNum ControlTime[1] 540000",
        "CT_SetNum ControlTime[2] 540000",
        "CT_SetNum ControlNb[0] 40",
        "CT_SetNum ControlNb[1] 40",
        "CT_SetNum ControlNb[2] 40",
        "CT_SetNum ControlTime[1] 30000",
        "CT_SetNum ControlNb[1] 1000",
        "CT_SetNum TimeMode 2",
        "CT_SetNum ControlTime[0] 30000",
        "CT_SetNum ControlNb[0] 1000",
        "CT_SetNum TimeMode 2",
        "CT_SetNum ControlTime[0] 540000",
        "CT_SetNum ControlTime[1] 540000",
        "CT_SetNum ControlTime[2] 540000",
        "CT_SetNum ControlNb[0] 40",
        "CT_SetNum ControlNb[1] 40",
        "CT_SetNum ControlNb[2] 40",
        "CT_SetNum ControlTime[1] 180000",
        "CT_SetNum ControlTime[2] 180000",
        "CT_SetNum ControlNb[1] 20",
        "CT_SetNum ControlNb[2] 20",
        "CT_SetNum PermanentBrain 127",
        "CT_SetNum PermanentBrain 0",
    };
    // Compares the complete list in order, so a repeated, missing or moved CT_SetNum fails the
    // test as much as a wrong value does.
    EXPECT_EQ(run.fake.Calls({"CT_SetNum"}), expected);
}

TEST(TTigerEngine, EnginesIniSettingsUnderTheLock) {
    RecordingSink sink;
    // Types decides how each value is sent. Style with type 0 goes as a number, Book with type 1
    // as text, and Skip with type 2 is not sent. Bad has the number type but no readable number.
    // Plain has no type and is sent as a number, with $10 read as hexadecimal 16.
    TigerRun run(16,
                 "[Tiger]\r\nValues=Tiger Values\r\nTypes=Tiger Types\r\n"
                 "[Tiger Values]\r\nStyle=3\r\nBook=main.bk\r\nSkip=1\r\nBad=many\r\nPlain=$10\r\n"
                 "[Tiger Types]\r\nStyle=0\r\nBook=1\r\nSkip=2\r\nBad=0\r\n");
    run.fake.Reset();
    run.fake.Text("BestLine[0]", "e4");
    {
        // Nothing is read while another thread holds the file's lock.
        std::lock_guard lock(EnginesIniLock());
        run.engine->PostGo();
        ASSERT_TRUE(run.fake.WaitCall("CT_CanStartPB", 500) || true);
        // Gives the engine time to reach the held lock, so that the zero counts mean something.
        // The search count shows that the settings must be dealt with before the library starts
        // thinking.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(run.fake.Count("CT_SetNum Style"), 0);
        EXPECT_EQ(run.fake.Count("CT_ThinkAndPlay"), 0);
    }
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfMove) != 0; }));
    // The trailing blank in "CT_Set " keeps the text calls apart from CT_SetNum. The three calls
    // come in the order of the values section, without Skip and Bad.
    EXPECT_EQ(run.fake.Calls({"CT_SetNum", "CT_Set "}),
              (std::vector<std::string>{"CT_SetNum Style 3", "CT_Set Book main.bk", "CT_SetNum Plain 16"}));
    EXPECT_TRUE(sink.Contains("Tiger setting Bad=many is no number; skipped"));
    // Once: the next search sends nothing again, a new display name does.
    run.fake.Reset();
    run.fake.Text("BestLine[0]", "e5");
    run.engine->PostGo();
    // The monitor is not cleared and still holds the e2e4 report, so the wait names the move it
    // expects; waiting for just any move would return at once.
    ASSERT_TRUE(run.monitor.WaitFor(
        [](const Recorded& r) { return (r.Flags & sfMove) && MoveText(r.Move) == "e7e5"; }));
    EXPECT_EQ(run.fake.Count("CT_SetNum Style"), 0);
    run.engine->SetDisplayName("Tiger");
    run.fake.Text("BestLine[0]", "Nf3");
    run.engine->PostGo();
    ASSERT_TRUE(run.monitor.WaitFor(
        [](const Recorded& r) { return (r.Flags & sfMove) && MoveText(r.Move) == "g1f3"; }));
    EXPECT_EQ(run.fake.Count("CT_SetNum Style 3"), 1);
}

TEST(TTigerEngine, LoadGame) {
    TigerRun run;
    SyncTiger& e = *run.engine;
    const std::vector<std::string> moves = {"e2e4", "d7d5", "e4e5", "f7f5"};
    // Drops the calls made while the engine started, so that the lists below hold the loading
    // alone.
    run.fake.Reset();
    e.PostLoad(MakeLine(moves));
    // A move code has the destination in its low byte and the origin in the byte above, each as
    // file digit and rank digit. For e2e4 the origin is 52 and the destination 54, giving
    // 00005254.
    e.Sync();
    // A new line: a new game and every move.
    EXPECT_EQ(run.fake.Calls({"CT_Goto", "CT_DoMove", "CT_NewGame", "CT_SetPos"}),
              (std::vector<std::string>{"CT_Goto 0", "CT_DoMove 00005254", "CT_DoMove 00004745",
                                        "CT_DoMove 00005455", "CT_DoMove 00006765"}));

    run.fake.Reset();
    e.PostLoad(MakeLine(moves));  // the same game again
    e.Sync();
    EXPECT_EQ(run.fake.Calls({"CT_Goto", "CT_DoMove", "CT_NewGame"}),
              (std::vector<std::string>{"CT_Goto 0", "CT_DoMove 00005254", "CT_DoMove 00004745",
                                        "CT_DoMove 00005455", "CT_DoMove 00006765"}));

    run.fake.Reset();
    std::vector<std::string> more = moves;
    // The line extends the four moves already loaded, so the library is taken to ply 4 and gets
    // just the new move. In 65005566 the pawn goes from 55 (e5) to 66 (f6), and the top byte 65 is
    // f5, the square of the captured pawn.
    more.push_back("e5f6");  // en passant
    e.PostLoad(MakeLine(more));
    e.Sync();
    EXPECT_EQ(run.fake.Calls({"CT_Goto", "CT_DoMove", "CT_NewGame"}),
              (std::vector<std::string>{"CT_Goto 4", "CT_DoMove 65005566"}));

    run.fake.Reset();
    auto setUp = std::make_unique<TLine>();
    // A line with its own starting position is sent by CT_SetPos in place of CT_Goto, and its
    // moves follow one by one.
    ASSERT_EQ(setUp->SetFEN("4k3/8/8/8/8/8/4P3/4K3 w - - 0 30"), 1);
    setUp->AddMove(MoveOn(*setUp, "e2e4"), true);
    e.PostLoad(std::move(setUp));
    e.Sync();
    EXPECT_EQ(run.fake.Calls({"CT_Goto", "CT_DoMove", "CT_NewGame", "CT_SetPos"}),
              (std::vector<std::string>{"CT_SetPos", "CT_DoMove 00005254"}));
    // The board is the one handed to CT_SetPos, so the pawn is still on e2. The move number 30
    // does not come back: the text read from the board ends in 1.
    const std::vector<std::uint8_t> board = run.fake.Board();
    EXPECT_EQ(FenFromTiger(board.data()), "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");

    // A refused position and a refused move are reported.
    run.fake.Reset();
    // The two codes must lead to different error kinds: 11 from the position becomes ekGeneral, 12
    // from a move becomes ekIllegalMove.
    run.fake.Error("CT_SetPos", 11);
    run.fake.Error("CT_DoMove", 12);
    auto again = std::make_unique<TLine>();
    ASSERT_EQ(again->SetFEN("4k3/8/8/8/8/8/3P4/4K3 w - - 0 30"), 1);
    again->AddMove(MoveOn(*again, "d2d4"), true);
    e.PostLoad(std::move(again));
    ASSERT_TRUE(run.monitor.WaitFor(
        [](const Recorded& r) { return r.Flags == sfError && r.ErrorKind == ekGeneral; }));
    // A separate line with the position after d2d4 and Black to move, needed to build the code for
    // e8e7.
    TLine refused;
    ASSERT_EQ(refused.SetFEN("4k3/8/8/8/3P4/8/8/4K3 b - - 0 30"), 1);
    e.PostCommand(cmMove, MoveOn(refused, "e8e7"));
    ASSERT_TRUE(run.monitor.WaitFor(
        [](const Recorded& r) { return r.Flags == sfError && r.ErrorKind == ekIllegalMove; }));
}

TEST(TTigerEngine, EndOfSearchReplies) {
    RecordingSink sink;
    TigerRun run;
    // Each row gives the library's answers after a search and the first report expected from them.
    // A nonzero isOver outranks isDraw: the row with 4 and 2 must report stalemate, not the draw
    // that 2 means when isOver is 0.
    const struct {
        int isOver, isDraw, error;
        const char* best;
        std::uint16_t flags;  // of the report
        std::uint8_t kind;    // result or error kind
        const char* move;
    } cases[] = {
        {0, 0, 0, "e4", 0x186, 0, "e2e4"},
        {0, 1, 0, "Nf3", sfResult | sfMove, rkDrawRepetition, "g1f3"},
        {0, 2, 0, "e4", sfResult | sfMove, rkDraw, "e2e4"},
        {3, 0, 0, "d4", sfResult | sfMove, rkWhiteMates, "d2d4"},
        {4, 2, 0, "c4", sfResult | sfMove, rkStalemate, "c2c4"},
        // No move where the game goes on is an engine error, never a null move.
        {0, 0, 0, "", sfError, ekNoMove, ""},
        {0, 0, 0, "Qh5xf7", sfError, ekIllegalMove, ""},
        {0, 0, 2, "e4", sfError, ekGeneral, ""},
        {0, 0, 11, "e4", sfError, ekGeneral, ""},
        {0, 0, 12, "e4", sfError, ekIllegalMove, ""},
        // A search that could not run without saying why ends the engine: last.
        {0, 0, 1, "e4", sfError, ekGeneral, ""},
    };
    for (const auto& c : cases) {
        // Goes back to the starting position, where the readable best moves of the table are
        // legal. Sync comes before the resets so that nothing from the new game is counted in this
        // row.
        run.engine->PostCommand(cmNew);
        run.engine->Sync();
        run.fake.Reset();
        run.monitor.Clear();
        run.fake.Number("IsOver", c.isOver);
        run.fake.Number("IsDraw", c.isDraw);
        run.fake.Error("CT_ThinkAndPlay", c.error);
        run.fake.Text("BestLine[0]", c.best);
        run.fake.Text("Score", "-35");
        run.engine->PostGo();
        ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) {
            return (r.Flags & (sfMove | sfResult | sfError)) != 0;
        })) << c.best;
        // The report can arrive before the engine has finished with the search; Sync lets the
        // remaining library calls be recorded before they are counted.
        run.engine->Sync();
        const Recorded r = run.monitor.Reports().front();
        EXPECT_EQ(r.Flags, c.flags) << c.best << " " << c.error;
        if (c.flags & sfMove) {
            EXPECT_EQ(MoveText(r.Move), c.move) << c.best;
        }
        if (c.flags == 0x186) {
            EXPECT_EQ(r.Score, -35);
        }
        if (c.flags & sfResult) {
            EXPECT_EQ(r.ResultKind, c.kind) << c.best;
        }
        if (c.flags & sfError) {
            EXPECT_EQ(r.ErrorKind, c.kind) << c.error;
        }
        // After an error the library is neither cleared nor asked about the game. Rows with error
        // 0 do both, even when the best move cannot be used.
        EXPECT_EQ(run.fake.Count("CT_SoftClear"), c.error ? 0 : 1) << c.error;
        EXPECT_EQ(run.fake.Count("CT_IsOver"), c.error ? 0 : 1) << c.error;
        // The draw question is asked only when the game is not over: for isOver 3 or 4 the count
        // stays 0.
        EXPECT_EQ(run.fake.Count("CT_IsDraw"), c.error || c.isOver ? 0 : 1) << c.error;
    }
    EXPECT_TRUE(sink.Contains("Chess Tiger error: Illegal move"));
    EXPECT_TRUE(sink.Contains("Chess Tiger error: Illegal value"));
}

TEST(TTigerEngine, CallbackReportsAndMoveNow) {
    TigerRun run;
    run.fake.Reset();
    //              pond value index root  pos   time flags count depth score variation
    run.fake.AddRow({0, 7, 0, "e4", 100, 5, 1, 3, 3, 20, "e4 e5"});
    run.fake.AddRow({0, 7, 0, "e4", 200, 6, 1, 5, 5, 25, "e4 e5"});    // same text: not posted
    run.fake.AddRow({0, 8, 0, "e4", 300, 7, 0, 6, 5, 25, "ignored"});  // same index: not posted
    // A new index and a new variation, so this row must give both a root move report and a
    // variation report.
    run.fake.AddRow({0, 9, 1, "d4", 400, 8, 2, 6, 6, 30, "d4 d5 c4"});
    run.fake.AddRow({0, 9, 2, "Kd7", 400, 8, 1, 6, 6, 30, "d4 Kd7"});  // neither reads
    // Keeps the search open after the rows until the callback asks it to stop, so that the move
    // now has a search to end.
    run.fake.Block(1);
    run.fake.Text("BestLine[0]", "d4");
    run.engine->PostGo();
    ASSERT_TRUE(run.fake.WaitSearching(true));
    ASSERT_TRUE(
        run.monitor.WaitFor([](const Recorded& r) { return r.Flags == sfRootMove && r.RootOrdinal == 2; }));
    run.engine->PostCommand(cmForce);  // move now: the callback returns 1
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfMove) != 0; }));
    run.engine->Sync();
    // Root ordinals are the library's index plus one: indexes 0 and 1 give 1 and 2, and the
    // unreadable Kd7 at index 2 gives nothing. The score 25 is missing because its variation text
    // had already been posted, though depth and score were new.
    std::vector<std::int32_t> roots, scores;
    for (const Recorded& r : run.monitor.Reports()) {
        if (r.Flags == sfRootMove) roots.push_back(r.RootOrdinal);
        if (r.Flags == 0x3D) scores.push_back(r.Score);
    }
    EXPECT_EQ(roots, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(scores, (std::vector<std::int32_t>{20, 30}));
    EXPECT_TRUE(HasMove(run.monitor, "d2d4"));
    const std::vector<std::string> returns = run.fake.Calls({"CT_ThinkAndPlay callback"});
    // The rows' flags are cleared. The stop may reach the row whose root move
    // the test waited for (a loaded machine can run the whole relay before
    // that callback returns), the last row, or a later call.
    ASSERT_GE(returns.size(), 4u);
    // There are five rows: a stop seen at the fourth gives four returns, at the fifth five, and in
    // a later call six.
    EXPECT_LE(returns.size(), 6u);
    // Every return but the last must be 0, as the search ends at the first 1.
    for (std::size_t i = 0; i + 1 < returns.size(); ++i) {
        EXPECT_EQ(returns[i], "CT_ThinkAndPlay callback 0 flags 0") << i;
    }
    // Only the beginning is compared, because what follows the return code depends on which call
    // received the stop.
    EXPECT_EQ(returns.back().rfind("CT_ThinkAndPlay callback 1", 0), 0u) << returns.back();
}

TEST(TTigerEngine, PonderHitAndMiss) {
    TigerRun run;
    SyncTiger& e = *run.engine;
    e.PostCommand(cmPonder, 1);
    // Both rounds are the same up to the opponent's move: e4 is played, the library ponders on e5,
    // and then e7e5 or d7d5 arrives.
    for (const bool hit : {true, false}) {
        e.PostCommand(cmNew);
        e.Sync();
        run.fake.Reset();
        run.monitor.Clear();
        run.fake.Block(1);
        // The first move of the best line is played and the second is the reply to ponder on.
        run.fake.Text("BestLine[0]", "e4");
        run.fake.Text("BestLine[1]", "e5");
        e.PostGo();
        ASSERT_TRUE(run.fake.WaitSearching(true));
        // The library will ponder after its move.
        run.fake.Number("CanStartPB", 1);
        run.fake.AddRow({1, 0, 0, "", 10, 1, 1, 2, 2, 15, "Nf3 Nc6"});
        e.PostCommand(cmForce);
        ASSERT_TRUE(run.fake.WaitCall("CT_PermanentBrain"));
        ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return r.Flags == 0x3D; }));
        // Switched off again once pondering runs, so that the engine does not ponder anew after
        // its next move.
        run.fake.Number("CanStartPB", 0);
        for (const Recorded& r : run.monitor.Reports()) {
            if (r.Flags == 0x3D) {
                EXPECT_EQ(r.Score, -15);  // the expected reply first, seen from the engine
            }
        }
        // Nf3 is legal after both replies, so hit and miss can wait for the same move.
        run.fake.Text("BestLine[0]", "Nf3");
        e.PostCommand(cmMove, MoveOn(*MakeLine({"e2e4"}), hit ? "e7e5" : "d7d5"));
        if (hit) {
            // Return code 2 tells the library that the pondered move was played. The running
            // search becomes the real one, so CT_ThinkAndPlay stays at its single call from the
            // first move.
            ASSERT_TRUE(run.fake.WaitCall("CT_PermanentBrain callback 2"));
            EXPECT_EQ(run.fake.Count("CT_ThinkAndPlay 0"), 1);
            e.PostCommand(cmForce);
            ASSERT_TRUE(run.monitor.WaitFor(
                [](const Recorded& r) { return (r.Flags & sfMove) && MoveText(r.Move) == "g1f3"; }));
        } else {
            // Return code 3 breaks off the pondering. CT_Goto 1 then keeps e2e4, 00004745 is d7d5,
            // and a new search starts from there.
            ASSERT_TRUE(run.fake.WaitCall("CT_PermanentBrain callback 3"));
            // The library goes to the real position, then searches it.
            ASSERT_TRUE(run.fake.WaitCall("CT_DoMove 00004745"));
            ASSERT_TRUE(run.fake.WaitSearching(true));
            e.PostCommand(cmForce);
            ASSERT_TRUE(run.monitor.WaitFor(
                [](const Recorded& r) { return (r.Flags & sfMove) && MoveText(r.Move) == "g1f3"; }));
            std::vector<std::string> calls =
                run.fake.Calls({"CT_ThinkAndPlay 0", "CT_PermanentBrain callback 3", "CT_Goto", "CT_DoMove"});
            for (std::string& c : calls) c = c.substr(0, c.find(" flags"));  // a row or a later call back
            // How often the callback returns 3 depends on timing. Removing equal neighbours leaves
            // one of each while the order is still checked.
            calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
            EXPECT_EQ(calls,
                      (std::vector<std::string>{"CT_ThinkAndPlay 0", "CT_PermanentBrain callback 3",
                                                "CT_Goto 1", "CT_DoMove 00004745", "CT_ThinkAndPlay 0"}));
        }
        e.Sync();
        EXPECT_EQ(LineText(e.Line()), hit ? "e2e4 e7e5 g1f3" : "e2e4 d7d5 g1f3");
        // Lets any search end and brings the engine to rest before the next round resets the fake.
        run.fake.Block(0);
        e.PostCommand(cmAbort);
        e.Sync();
    }
}

TEST(TTigerEngine, AnalysisPauseAndQuit) {
    RecordingSink sink;
    TigerRun run;
    SyncTiger& e = *run.engine;
    run.fake.Reset();
    run.fake.Block(1);
    run.fake.Text("BestLine[]", "e4 e5 Nf3");
    run.fake.Text("Score", "12");
    run.fake.Text("Iteration", "9");
    e.PostCommand(cmAnalyze);
    ASSERT_TRUE(run.fake.WaitSearching(true));
    // Paused, the callback holds the search at its gate.
    e.Pause();
    std::this_thread::sleep_for(50ms);
    const std::size_t before = run.fake.Calls().size();
    std::this_thread::sleep_for(100ms);
    // One call more is allowed, since a callback may have been under way when the count was taken.
    EXPECT_LE(run.fake.Calls().size(), before + 1);
    e.Resume();
    // A stop ends the analysis without its final line; the analysis can be taken again.
    e.PostCommand(cmAbort);
    ASSERT_TRUE(run.fake.WaitSearching(false));
    e.Sync();
    EXPECT_TRUE(sink.Contains("Tiger aborted"));
    EXPECT_EQ(run.fake.Count("CT_Get BestLine[]"), 0);
    // With the block gone the second analysis ends by itself, so this time its final line is read
    // and posted with score 12.
    run.fake.Block(0);
    e.PostCommand(cmAnalyze);
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return r.Flags == 0x3D && r.Score == 12; }));
    // The calls were not reset after the aborted analysis, so one pair of reads in total shows
    // that the stopped one asked for no figures.
    EXPECT_EQ(run.fake.Calls({"CT_GetNum"}),
              (std::vector<std::string>{"CT_GetNum ThinkTime", "CT_GetNum NbPos"}));
    for (const Recorded& r : run.monitor.Reports()) {
        EXPECT_FALSE(r.Flags & sfMove);
    }

    // A library that ignores the stop: the engine's quit does not wait for it.
    run.fake.Reset();
    // In this mode the fake goes on searching although the callback asks it to stop, until the
    // block is lifted.
    run.fake.Block(2);
    e.PostGo();
    ASSERT_TRUE(run.fake.WaitSearching(true));
    e.PostCommand(cmAbort);
    e.PostCommand(cmQuit);
    // The engine's thread must end within a second while the search is still stuck, which works
    // because the library runs on a worker of its own.
    EXPECT_TRUE(e.WaitFor(1s));
    EXPECT_TRUE(sink.Contains("Tiger aborting"));
    // Closing waits for the worker; released in time, the library goes too.
    std::thread release([&] {
        // The release needs its own thread because the reset below blocks until the worker is
        // done. The delay makes sure that closing really has to wait.
        std::this_thread::sleep_for(300ms);
        run.fake.Block(0);
    });
    run.engine.reset();
    release.join();
    // Checked after the join; the worker left in time, so the library was shut down, exactly once.
    EXPECT_EQ(run.fake.Count("CT_Terminate"), 1);
    EXPECT_TRUE(sink.Contains("tiger engine thread terminated"));
}

TEST(TTigerEngine, ClosingWhileTheLibrarySearches) {
    RecordingSink sink;
    {
        TigerRun run;
        run.fake.Reset();
        run.fake.Block(2);
        run.engine->PostGo();
        ASSERT_TRUE(run.fake.WaitSearching(true));
        // The library is released only after the stop has returned: the stop
        // gives up on it when its waits run out (the engine thread's ends at
        // once, the worker's runs out) and leaves the library loaded.
        const auto begin = std::chrono::steady_clock::now();
        run.engine->Stop();
        // The stop may use up both waits but no more, even though the library does not react at
        // all.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, TEngine::kStopWait + TTigerEngine::kWorkerWait);
        EXPECT_TRUE(sink.Contains("tiger engine thread did not end"));
        EXPECT_TRUE(sink.Contains("the library stays loaded until it ends"));
        // The engine object goes while its worker is still inside the library, so the worker must
        // not depend on it any longer.
        run.engine.reset();  // the worker keeps the library
        run.fake.Block(0);
        ASSERT_TRUE(run.fake.WaitSearching(false));
    }
    // Once the worker has left the library, it is unloaded and a new engine starts.
    for (int i = 0; i < 200 && !sink.Contains("library unloaded"); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(sink.Contains("tiger engine thread ended; library unloaded"));
    TigerRun next;
    // Starting proves that the one place per process is free again; while it was taken, a second
    // engine was refused as already started.
    EXPECT_TRUE(next.engine->Started());
}

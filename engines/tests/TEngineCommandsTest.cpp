// Commands through a fake adapter: codes and wParam, the engine's line,
// sides and pondering, time controls.
#include "FakeEngine.h"

using namespace enginetest;

namespace {

using Calls = std::vector<std::string>;

// Moves by squares, each made on a scratch line that plays them in turn.
std::vector<TMoveCode> Moves(const std::vector<std::string>& squares) {
    // Squares are read against the current position, so the scratch line has to play each move
    // before the next is made: e7e5 can only be built after e2e4.
    TLine scratch;
    std::vector<TMoveCode> out;
    for (const std::string& s : squares) {
        out.push_back(MoveOn(scratch, s));
        scratch.AddMove(out.back(), true);
    }
    return out;
}

}  // namespace

TEST(EngineCommands, CodesPostTheirMessageWithTheCodeAsWParam) {
    RecordingSink sink;
    auto e = StartFake();
    // One at a time: a set board queued behind another would cancel it.
    EXPECT_TRUE(e->PostCommand(0x84));  // cmGo with a high bit
    e->Sync();
    EXPECT_TRUE(e->PostCommand(cmSetBoard, std::string("8/8/8/8/8/8/8/K1k5 w - - 0 1")));
    e->Sync();
    EXPECT_TRUE(e->PostCommand(cmEditBoard, std::string("8/8/8/8/8/8/8/k1K5 b - - 0 1")));
    // Code 32 is refused although 0x84 was accepted: the high bit is taken off first, which leaves
    // 4.
    EXPECT_FALSE(e->PostCommand(32));
    e->Sync();
    const auto messages = e->Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], (std::pair<std::uint32_t, std::int32_t>{WM_ENGINE_GO, cmGo}));
    EXPECT_EQ(messages[1], (std::pair<std::uint32_t, std::int32_t>{WM_ENGINE_BOARD, cmSetBoard}));
    EXPECT_EQ(messages[2], (std::pair<std::uint32_t, std::int32_t>{WM_ENGINE_BOARD, cmEditBoard}));
    // The edit-board command reaches the handler as a message but makes no adapter call, and the
    // engine's line keeps the first position.
    EXPECT_EQ(e->Calls(), (Calls{"Go", "SetBoard 8/8/8/8/8/8/8/K1k5 w - - | "}));
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.Line().GetFEN(); }), "8/8/8/8/8/8/8/K1k5 w - -");
    EXPECT_TRUE(sink.Contains("Posted: WM_ENGINE_GO"));

    // The user command is refused with an abort; the loop goes on.
    e->ClearCalls();
    e->PostCommand(cmUserCommand);
    // Posted behind the refused command, to show that the abort ends that one command and not the
    // engine's loop.
    e->PostCommand(cmNew);
    e->Sync();
    EXPECT_TRUE(sink.Contains("!NoUserCommandsPossible!"));
    EXPECT_EQ(e->Calls(), (Calls{"NewGame"}));

    // An unreadable position text leaves the adapter's board alone.
    e->ClearCalls();
    e->PostSetBoard("9/x");
    e->Sync();
    EXPECT_EQ(e->Calls(), Calls{});
    EXPECT_TRUE(sink.Contains("unreadable position text"));
}

TEST(EngineCommands, LineEffects) {
    auto e = StartFake();
    const auto m = Moves({"e2e4", "e7e5"});
    // Black's alternative reply has to be built on the position after e2e4, as that is where the
    // engine will stand when it arrives.
    TLine afterE4;
    afterE4.AddMove(m[0], true);
    const TMoveCode d5 = MoveOn(afterE4, "d7d5");

    e->PostCommand(cmAddMove, m[0]);
    e->PostCommand(cmAddMove, m[1]);
    e->PostCommand(cmGoto, 1);
    // Added at ply 1, so it replaces e7e5 and does not extend the line. The clock's ply count
    // follows the line: 2, though three moves were added.
    e->PostCommand(cmAddMove, d5);
    e->Sync();
    EXPECT_EQ(e->Calls(), (Calls{"AddMove e2e4", "AddMove e7e5", "GoToPly 1", "AddMove d7d5"}));
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return LineText(f.Line()); }), "e2e4 d7d5");
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.Clock().PlyCount(); }), 2);

    // A move that is not legal on the engine's board is not added.
    e->PostCommand(cmAddMove, m[1]);
    e->Sync();
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return LineText(f.Line()); }), "e2e4 d7d5");

    e->ClearCalls();
    e->PostCommand(cmUndo);
    e->Sync();
    EXPECT_EQ(e->Calls(), (Calls{"Undo"}));
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return LineText(f.Line()); }), "e2e4");
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.Clock().PlyCount(); }), 1);

    // Set board: the line is cleared and set from the text before the adapter sees it.
    e->ClearCalls();
    e->PostSetBoard("4k3/8/8/8/8/8/4P3/4K3 b - - 0 30");
    e->Sync();
    EXPECT_EQ(e->Calls(), (Calls{"SetBoard 4k3/8/8/8/8/8/4P3/4K3 b - - | "}));

    // Load: the game is copied, the engine stands at its last ply, the payload is freed.
    e->ClearCalls();
    // Counted before the game is made, so an equal count after the load shows that the posted line
    // is gone.
    const int linesBefore = TLine::LiveCount();
    auto game = MakeLine({"d2d4", "g8f6", "c2c4"});
    game->SetUserValue(7);
    // The game is handed over standing at ply 1, yet the engine must end at ply 3: the sender's
    // current ply is not taken over.
    game->GoToPly(1, true);
    e->PostLoad(std::move(game));
    e->Sync();
    EXPECT_EQ(e->Calls(), (Calls{"LoadGame 7"}));
    EXPECT_EQ(TLine::LiveCount(), linesBefore);
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return LineText(f.Line()); }), "d2d4 g8f6 c2c4");
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.Line().CurrentPly(); }), 3);
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.Clock().PlyCount(); }), 3);

    // Force move: appended and reported.
    RecordingMonitor monitor;
    e->AttachMonitor(&monitor);
    e->ClearCalls();
    // Replays the loaded game, so that e7e6 is built in the position the engine has reached.
    TLine probe;
    for (const auto& s : {"d2d4", "g8f6", "c2c4"}) probe.AddMove(MoveOn(probe, s), true);
    const TMoveCode e6 = MoveOn(probe, "e7e6");
    e->PostCommand(cmForceMove, e6);
    e->Sync();
    EXPECT_EQ(e->Calls(), (Calls{"AddMove e7e6"}));
    const auto reports = monitor.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Flags, 0x182);
    EXPECT_EQ(MoveText(reports[0].Move), "e7e6");
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return LineText(f.Line()); }), "d2d4 g8f6 c2c4 e7e6");
    // Needed here because the monitor was declared after the engine and is therefore destroyed
    // before it.
    e->DetachMonitor();
}

TEST(EngineCommands, SidesAndPondering) {
    auto e = StartFake();
    const auto m = Moves({"e2e4", "c7c5"});
    e->PostCommand(cmMove, m[0]);
    e->Sync();
    EXPECT_EQ(e->Calls(), (Calls{"PlayMove e2e4"}));
    // After White's move the engine has side 1, the side to reply; after Black's c7c5 and the go
    // below it has side 0.
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.EngineSide(); }), 1);

    e->ClearCalls();
    e->PostCommand(cmPonder, 1);
    e->PostCommand(cmMove, m[1]);
    e->PostCommand(cmSetTime, 5);
    e->PostCommand(cmGo);
    e->Sync();
    // With pondering on, the move is passed as a ponder move and not played. The go first clears
    // it with a null move and then starts the search.
    EXPECT_EQ(e->Calls(), (Calls{"SetPonder 1", "PonderMove c7c5", "SetTime 5", "PonderMove null", "Go"}));
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.EngineSide(); }), 0);

    e->ClearCalls();
    e->PostCommand(cmPonder, 0);
    e->PostCommand(cmGo);
    e->Sync();
    // Switching pondering off clears the ponder move before the setting changes, so the go after
    // it sends no second null move.
    EXPECT_EQ(e->Calls(), (Calls{"PonderMove null", "SetPonder 0", "Go"}));
}

TEST(EngineCommands, TimeControlByMode) {
    TTimeControl twoPeriods;
    twoPeriods.Mode = tcPeriods;
    twoPeriods.Count = 2;
    twoPeriods.Periods[0] = {7200, 40, 30};
    twoPeriods.Periods[1] = {1800, 20, 0};
    TTimeControl onePeriod = twoPeriods;
    // The second period stays in the record but lies beyond the count, so the adapter must not be
    // told about it.
    onePeriod.Count = 1;
    TTimeControl minutes;
    minutes.Mode = tcMinutes;
    minutes.Periods[0].Seconds = 3;
    TTimeControl fixed;
    fixed.Mode = tcFixed;
    fixed.Periods[0].Seconds = 12;
    TTimeControl badCount = twoPeriods;
    badCount.Count = 6;
    TTimeControl badMoves = twoPeriods;
    badMoves.Periods[1].Moves = -40;
    struct Case {
        const char* name;
        TTimeControl control;
        Calls calls;
        // Follows from the ten plies played below, five moves a side: 7200 + 5 * 30 = 7350. Three
        // minutes become 180, and a fixed depth has no limit, so 0.
        std::int32_t flagLimit;
    } cases[] = {
        {"one period", onePeriod, {"SetControl1 7200/40/30"}, 7200 + 5 * 30},
        {"two periods", twoPeriods, {"SetControl1 7200/40/30", "SetControl2 1800/20/0"}, 7200 + 5 * 30},
        {"minutes", minutes, {"SetTime 3"}, 180},
        {"fixed depth", fixed, {"SetDepth 12"}, 0},
        {"count 6 refused", badCount, {}, 99},
        {"negative moves refused", badMoves, {}, 99},
    };
    for (const Case& c : cases) {
        auto e = StartFake();
        const auto m =
            Moves({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6", "e1g1", "f8e7"});
        for (TMoveCode move : m) e->PostCommand(cmAddMove, move);
        e->Sync();
        e->InThread([](FakeEngine& f) {
            // A marker that no accepted control here produces: finding 99 afterwards proves that a
            // refused record left the limit alone.
            f.SetFlagLimit(99);
            return 0;
        });
        // Removes the ten AddMove records, so only the calls caused by the time control are
        // compared.
        e->ClearCalls();
        e->PostTimeControl(c.control);
        e->Sync();
        EXPECT_EQ(e->Calls(), c.calls) << c.name;
        EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.FlagLimit(); }), c.flagLimit) << c.name;
    }
}

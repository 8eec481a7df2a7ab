// Cancellation rules: a queue filled while the engine is paused, then resumed.
#include "FakeEngine.h"

using namespace enginetest;

namespace {

// Fills a paused engine's queue, resumes it, and checks which messages were handled and which were
// dropped for a later one. The pause matters: without it the engine could take the first message
// before the one that cancels it arrives. The payload is a function called at posting time, so the
// case table itself owns no game lines and the count of live lines can be compared before and
// after. Each case then checks the adapter's calls, the reports to the monitor and that count.
struct Item {
    std::uint32_t Msg;
    std::int32_t WParam;
    std::function<TPayload()> Payload;
};

TPayload None() {
    return {};
}

// A line counted while it lives, tagged for the fake's LoadGame record.
std::function<TPayload()> Game(int tag) {
    return [tag] {
        auto line = MakeLine({"e2e4"});
        // The tag comes back in the recorded call, so "LoadGame 2" proves that the second of two
        // loads survived.
        line->SetUserValue(static_cast<std::uint32_t>(tag));
        return TPayload(std::move(line));
    };
}

// A search line from the engine's (initial) position.
TPayload Think() {
    TThinkOutput think;
    think.Depth = 3;
    think.Line = std::make_unique<TLine>();
    TLine& line = *think.Line;
    line.AddMove(MoveOn(line, "e2e4"), true);
    // The move stays in the line; only the current position goes back to the start.
    line.GoToStart();
    return think;
}

TPayload FirstMove() {
    TLine scratch;
    // The move is returned by value, so it does not depend on the scratch line, which ends here.
    return MoveOn(scratch, "e2e4");
}

}  // namespace

TEST(EngineCancellation, QueuedMessagesCancelByTheirRanges) {
    const std::uint32_t quit = WM_ENGINE_QUIT;
    // The order of a pair decides: a set board cancels the move waiting before it, but a move
    // after a set board leaves it alone, and both run. Some messages resist: a forced move and a
    // variant with wParam 1 are still handled although a quit follows.
    struct Case {
        const char* name;
        std::vector<Item> items;
        std::vector<std::string> calls;
        std::vector<std::uint16_t> reports;  // flag words, in order
        bool ends;
    } cases[] = {
        {"new, quit", {{WM_ENGINE_NEW, cmNew, None}, {quit, cmQuit, None}}, {"Quit"}, {}, true},
        {"quit, quit", {{quit, cmQuit, None}, {quit, cmQuit, None}}, {"Quit"}, {}, true},
        {"load L1, load L2",
         {{WM_ENGINE_LOAD, cmLoad, Game(1)}, {WM_ENGINE_LOAD, cmLoad, Game(2)}},
         {"LoadGame 2"},
         {},
         false},
        {"move, set board",
         {{WM_ENGINE_MOVE, cmMove, FirstMove},
          {WM_ENGINE_BOARD, cmSetBoard,
           [] { return TPayload(std::string("4k3/8/8/8/8/8/8/4K3 w - - 0 1")); }}},
         {"SetBoard 4k3/8/8/8/8/8/8/4K3 w - - | "},
         {},
         false},
        {"set board, move",
         {{WM_ENGINE_BOARD, cmSetBoard,
           [] { return TPayload(std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")); }},
          {WM_ENGINE_MOVE, cmMove, FirstMove}},
         {"SetBoard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - | ", "PlayMove e2e4"},
         {},
         false},
        {"go, load",
         {{WM_ENGINE_GO, cmGo, None}, {WM_ENGINE_LOAD, cmLoad, Game(3)}},
         {"LoadGame 3"},
         {},
         false},
        {"white, black", {{WM_ENGINE_WHITE, cmWhite, None}, {WM_ENGINE_BLACK, cmBlack, None}}, {}, {}, false},
        {"back, load",
         {{WM_ENGINE_MBACK, cmBack, None}, {WM_ENGINE_LOAD, cmLoad, Game(5)}},
         {"LoadGame 5"},
         {},
         false},
        {"force move is never cancelled",
         {{WM_ENGINE_FORCE_MOVE, cmForceMove, FirstMove}, {quit, cmQuit, None}},
         {"AddMove e2e4", "Quit"},
         {0x182},
         true},
        {"root move, move",
         {{WM_ENGINE_RESP_ROOTMOVE, 0,
           [] {
               return TPayload(TRootMoveInfo{1, 2, {}});
           }},
          {WM_ENGINE_RESP_MOVE, 5, FirstMove}},
         {"AfterMove"},
         {0x186},
         false},
        {"root move alone",
         {{WM_ENGINE_RESP_ROOTMOVE, 0,
           [] {
               return TPayload(TRootMoveInfo{1, 2, {}});
           }}},
         {},
         {0x40},
         false},
        {"variant wParam 1, quit",
         {{WM_ENGINE_RESP_VARIANT, 1, Think}, {quit, cmQuit, None}},
         {"Quit"},
         {0x3D},
         true},
        {"variant wParam 0, ping",
         {{WM_ENGINE_RESP_VARIANT, 0, Think}, {WM_ENGINE_PING, cmPing, None}},
         {},
         {},
         false},
        {"move reply, set board",
         {{WM_ENGINE_RESP_MOVE, 5, FirstMove}, {WM_ENGINE_BOARD, cmEditBoard, None}},
         {},
         {},
         false},
        {"replies left at the end",
         {{quit, cmQuit, None},
          {WM_ENGINE_RESP_ROOTMOVE, 0,
           [] {
               // Queued behind the quit, so this and the two messages after it are neither handled
               // nor reported. Their lines must still be freed, which the live count confirms.
               return TPayload(TRootMoveInfo{1, 2, {}});
           }},
          {WM_ENGINE_RESP_VARIANT, 1, Think},
          {WM_ENGINE_LOAD, cmLoad, Game(4)}},
         {"Quit"},
         {},
         true},
    };
    for (const Case& c : cases) {
        // Taken before the engine exists; the inner scope destroys engine and monitor before the
        // count is compared again.
        const int lines = TLine::LiveCount();
        {
            RecordingMonitor monitor;
            auto e = StartFake();
            e->AttachMonitor(&monitor);
            e->Pause();
            for (const Item& item : c.items)
                EXPECT_TRUE(e->PostToThread(item.Msg, item.WParam, item.Payload(), true));
            e->Resume();
            if (c.ends) {
                EXPECT_TRUE(e->WaitFor(kHangBound)) << c.name;
                // An ended engine refuses the post, and the line in the refused payload must be
                // freed as well.
                EXPECT_FALSE(e->PostToThread(WM_ENGINE_RESP_VARIANT, 1, Think(), true)) << c.name;
            } else {
                // Without a quit the engine keeps running, so a sentinel marks the point where the
                // queue has been worked off.
                e->Sync();
            }
            EXPECT_EQ(e->Calls(), c.calls) << c.name;
            std::vector<std::uint16_t> flags;
            for (const Recorded& r : monitor.Reports()) flags.push_back(r.Flags);
            EXPECT_EQ(flags, c.reports) << c.name;
            e->DetachMonitor();
        }
        EXPECT_EQ(TLine::LiveCount(), lines) << c.name;
    }
}

TEST(EngineCancellation, DroppedCommandsAreWrittenToTheSink) {
    RecordingSink sink;
    auto e = StartFake();
    e->Pause();
    e->PostCommand(cmWhite);
    e->PostCommand(cmBlack);
    // Replies follow the same rule as commands: a waiting root move gives way to the move reply
    // behind it.
    e->PostToThread(WM_ENGINE_RESP_ROOTMOVE, 0, TRootMoveInfo{}, true);
    e->PostToThread(WM_ENGINE_RESP_MOVE, 0, FirstMove(), true);
    e->Resume();
    e->Sync();
    EXPECT_TRUE(sink.Contains("command cmWhite skipped due to pending cancelling command"));
    EXPECT_TRUE(sink.Contains("rootmove skipped due to pending move"));
    const auto messages = e->Messages();
    // The dropped messages do not reach the handler at all; the two survivors arrive in the order
    // they were posted.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, WM_ENGINE_BLACK);
    EXPECT_EQ(messages[1].first, WM_ENGINE_RESP_MOVE);
}

// Replies turned into reports, the result-code table, reports without a
// monitor, and monitors attached and detached while replies stream in.
#include "FakeEngine.h"

using namespace enginetest;

namespace {

// One period of 300 seconds. While no clock has run, the time info under this control is the full
// 300, which the tests below expect in their reports.
TTimeControl FiveMinutesSuddenDeath() {
    TTimeControl c;
    c.Mode = tcPeriods;
    c.Count = 1;
    c.Periods[0] = {300, 0, 0};
    return c;
}

// Builds the move on a scratch line, so the engine's own line is not touched. The squares must
// name a move that is possible in the initial position.
TMoveCode FirstMove(const std::string& squares = "e2e4") {
    TLine scratch;
    return MoveOn(scratch, squares);
}

}  // namespace

TEST(EngineReports, MoveReplyReportsInOrder) {
    auto e = StartFake();
    RecordingMonitor monitor;
    FakeEngine* fake = e.get();
    // Writes the reports into the engine's own call list, so that one list shows how reports and
    // adapter calls follow each other.
    monitor.Also = [fake](const Recorded& r) { fake->Note("report " + std::to_string(r.Flags)); };
    e->AttachMonitor(&monitor);
    e->PostTimeControl(FiveMinutesSuddenDeath());
    e->PostToThread(WM_ENGINE_RESP_MOVE, 31, FirstMove(), true);
    e->Sync();
    EXPECT_EQ(e->Calls(),
              (std::vector<std::string>{"SetControl1 300/0/0", "report 390", "report 128", "AfterMove"}));
    const auto reports = monitor.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(MoveText(reports[0].Move), "e2e4");
    EXPECT_EQ(reports[0].Score, 31);
    EXPECT_EQ(reports[0].TimeInfo, 300);
    EXPECT_EQ(reports[1].TimeInfo, 300);
    // The monitor is declared after the engine and is destroyed first, so it has to be detached
    // before the scope ends.
    e->DetachMonitor();
}

TEST(EngineReports, MateSideMoveFlagAndForeignVariations) {
    RecordingSink sink;
    auto e = StartFake();
    RecordingMonitor monitor;
    e->AttachMonitor(&monitor);
    // A mate reply does not name the winner; the engine takes the side to move as mated. White is
    // to move here, so Black mates. After e2e4 has been added, the same reply means that White
    // mates.
    e->PostToThread(WM_ENGINE_RESP_MATE, 0, vqchess::NullMove, true);
    e->PostToThread(WM_ENGINE_RESP_MATE, 0, FirstMove(), true);
    e->PostCommand(cmAddMove, FirstMove());
    e->Sync();
    e->PostToThread(WM_ENGINE_RESP_MATE, 0, vqchess::NullMove, true);
    e->PostToThread(WM_ENGINE_RESP_ERROR, reErrIllNow, {}, true);
    // A variation from the initial position no longer fits the engine's line.
    const int lines = TLine::LiveCount();
    TThinkOutput think;
    // A fresh line stands at the initial position while the engine's line is already past e2e4.
    // The variation is dropped with a debug line, its line is freed, and the count of four reports
    // below shows that none was made for it.
    think.Line = std::make_unique<TLine>();
    e->PostToThread(WM_ENGINE_RESP_VARIANT, 1, std::move(think), true);
    e->Sync();
    EXPECT_EQ(TLine::LiveCount(), lines);
    EXPECT_TRUE(sink.Contains("Response discarded (different start position)"));
    const auto r = monitor.Reports();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].Flags, 0x200);
    EXPECT_EQ(r[0].ResultKind, rkBlackMates);
    // 0x200 marks the result and 0x002 the move that came with it.
    EXPECT_EQ(r[1].Flags, 0x202);
    EXPECT_EQ(MoveText(r[1].Move), "e2e4");
    EXPECT_EQ(r[2].ResultKind, rkWhiteMates);  // Black to move
    EXPECT_EQ(r[3].Flags, 0x400);
    EXPECT_EQ(r[3].ErrorKind, ekIllegalNow);
    e->DetachMonitor();
}

// The rows run from code 0 upwards without gaps, so a row's index is also its code. Code 10 has no
// flags but still makes a report.
TEST(EngineReports, EveryResultCode) {
    struct Case {
        int code;
        std::uint16_t flags;
        int result;  // -1: none
        int error;   // -1: none
    } cases[] = {
        {0, 0x400, -1, 0},  {1, 0x400, -1, 0},  {2, 0x400, -1, 0},   {3, 0x400, -1, 0},  {4, 0x400, -1, 1},
        {5, 0x400, -1, 5},  {6, 0x400, -1, 2},  {7, 0x400, -1, 3},   {8, 0x400, -1, 4},  {9, 0x182, -1, -1},
        {10, 0, -1, -1},    {11, 0x40, -1, -1}, {12, 0x186, -1, -1}, {13, 0x80, -1, -1}, {14, 0x100, -1, -1},
        {15, 0x200, 7, -1}, {16, 0x200, 4, -1}, {17, 0x200, 3, -1},  {18, 0x200, 0, -1}, {19, 0x200, 1, -1},
        {20, 0x200, 2, -1}, {21, 0x200, 5, -1}, {22, 0x200, 6, -1},  {23, 0x3D, -1, -1}, {24, 0x800, -1, -1},
    };
    auto e = StartFake();
    RecordingMonitor monitor;
    e->AttachMonitor(&monitor);
    e->PostTimeControl(FiveMinutesSuddenDeath());
    for (const Case& c : cases) e->PostToThread(WM_ENGINE_RESP_ERROR, c.code, {}, true);
    // 25 and -1 lie just outside the table and must produce nothing, which the size check below
    // proves.
    e->PostToThread(WM_ENGINE_RESP_ERROR, 25, {}, true);
    e->PostToThread(WM_ENGINE_RESP_ERROR, -1, {}, true);
    e->Sync();
    const auto r = monitor.Reports();
    // Has to end the test on failure: the loop uses the report index to read the table, and the
    // pairing holds only with one report per row.
    ASSERT_EQ(r.size(), std::size(cases));
    for (std::size_t i = 0; i < r.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(r[i].Flags, c.flags) << "code " << c.code;
        if (c.result >= 0) {
            EXPECT_EQ(r[i].ResultKind, c.result) << "code " << c.code;
        }
        if (c.error >= 0) {
            EXPECT_EQ(r[i].ErrorKind, c.error) << "code " << c.code;
        }
    }
    // Report 13 is the time code, sent while the five minute control was set.
    EXPECT_EQ(r[13].TimeInfo, 300);

    // Time info of 0 or less: no report at all.
    monitor.Clear();
    e->PostSetTime(5);  // minutes mode: time info is the used seconds, 0 here
    e->PostToThread(WM_ENGINE_RESP_ERROR, reTime, {}, true);
    e->PostToThread(WM_ENGINE_RESP_MOVE, 0, FirstMove(), true);
    e->Sync();
    // The time request gives nothing, and the move reply loses its second report, the 0x80 one;
    // its 0x186 report remains.
    ASSERT_EQ(monitor.Reports().size(), 1u);
    EXPECT_EQ(monitor.Reports()[0].Flags, 0x186);
    e->DetachMonitor();
}

// Attaching and detaching first makes this an engine that has let go of a monitor, not one that
// never had any. The replies are still processed: the variation's line is freed and AfterMove
// runs.
TEST(EngineReports, WithoutAMonitorNothingIsDeliveredAndPayloadsAreFreed) {
    const int lines = TLine::LiveCount();
    RecordingMonitor monitor;
    auto e = StartFake();
    e->AttachMonitor(&monitor);
    e->DetachMonitor();
    TThinkOutput think;
    think.Line = std::make_unique<TLine>();
    e->PostToThread(WM_ENGINE_RESP_VARIANT, 1, std::move(think), true);
    e->PostToThread(WM_ENGINE_RESP_ROOTMOVE, 0, TRootMoveInfo{}, true);
    e->PostToThread(WM_ENGINE_RESP_MOVE, 0, FirstMove(), true);
    e->PostCommand(cmForceMove, FirstMove());
    e->Sync();
    EXPECT_TRUE(monitor.Reports().empty());
    EXPECT_EQ(TLine::LiveCount(), lines);
    EXPECT_EQ(e->CountOf("AfterMove"), 1);
}

// Run once under ThreadSanitizer as well (see the closing note).
TEST(EngineReports, NoNotifyAfterDetachReturned) {
    // Notify runs on the engine's thread while the test thread switches the flag, hence the
    // atomics. A call that finds detached set came outside the time its monitor was attached and
    // counts as late.
    struct Guarded : RecordingMonitor {
        std::atomic<bool> detached{true};
        std::atomic<int> late{0};
        std::atomic<int> seen{0};
        void Notify(TESearchInformation& info) override {
            if (detached) ++late;
            ++seen;
            (void)info;
        }
    };
    auto e = StartFake();
    Guarded monitors[2];
    constexpr int kReplies = 10000;
    std::thread poster([&] {
        for (int i = 0; i < kReplies; ++i) e->PostToThread(WM_ENGINE_RESP_ERROR, reErrGeneral, {}, true);
    });
    for (int round = 0; round < 2000; ++round) {
        // Two monitors take turns, so a notification that reaches the previous one while the other
        // is attached still finds its flag set.
        Guarded& m = monitors[round % 2];
        // Cleared before the attach, as a report may arrive before AttachMonitor returns. It is
        // set again once DetachMonitor has returned, so a Notify still under way at the detach
        // must have ended by then.
        m.detached = false;
        e->AttachMonitor(&m);
        std::this_thread::yield();
        e->DetachMonitor();
        m.detached = true;
    }
    poster.join();
    // Lets the engine work off the replies still queued, so that the counters are final when they
    // are read.
    e->Sync();
    EXPECT_EQ(monitors[0].late + monitors[1].late, 0);
    // An upper limit, since a reply makes at most one report and those handled between two
    // attachments reach nobody.
    EXPECT_LE(monitors[0].seen + monitors[1].seen, kReplies);
}

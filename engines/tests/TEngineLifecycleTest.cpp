// Engine life: the clock inside the engine, the flag, pausing, stopping a busy
// or blocked adapter, a failed start, errors inside the loop, the closed
// queue and the wake descriptor.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FakeEngine.h"

using namespace enginetest;

namespace {

TTimeControl SuddenDeath(std::int32_t seconds) {
    TTimeControl c;
    c.Mode = tcPeriods;
    c.Count = 1;
    c.Periods[0] = {seconds, 0, 0};
    return c;
}

}  // namespace

TEST(EngineLifecycle, ClockTimeInfoAndFlag) {
    ManualTicks ticks;
    auto e = StartFake(ticks.Source());
    RecordingMonitor monitor;
    e->AttachMonitor(&monitor);

    // The engine takes White (White to move at go); Black's clock runs from then on.
    e->OnGo = [](FakeEngine& f) { f.Clock().StartBlack(); };
    e->PostTimeControl(SuddenDeath(60));
    e->PostCommand(cmGo);
    e->Sync();
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.FlagLimit(); }), 60);
    ticks.Advance(59'999);
    e->Sync();
    e->Sync();  // a whole pass of the loop, with its flag check, after the advance
    EXPECT_TRUE(monitor.Reports().empty());
    ticks.Advance(1);
    e->Sync();  // wakes the loop; its next pass reports
    EXPECT_TRUE(
        monitor.WaitFor([](const Recorded& r) { return r.Flags == 0x200 && r.ResultKind == rkFlagFell; }));
    e->DetachMonitor();

    // Set clocks from the seconds left; time info is the time left in mode 0.
    e->PostTimeControl(SuddenDeath(300));
    e->PostCommand(cmTimeWhite, 100);
    e->Sync();
    EXPECT_EQ(e->CountOf("SetTimeWhite 100"), 1);
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.Clock().WhiteUsed(); }), 200'000);
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.GetTimeInfo(0); }), 100);
    e->PostSetTime(5);
    e->Sync();
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.GetTimeInfo(0); }), 200);

    // Pause freezes the running side (Black) until Resume.
    const std::int32_t before = e->InThread([](FakeEngine& f) { return f.Clock().BlackUsed(); });
    e->Pause();
    ticks.Advance(10'000);
    e->PostCommand(cmPing);
    e->Resume();
    e->Sync();
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.Clock().BlackUsed(); }), before);
    ticks.Advance(700);
    EXPECT_EQ(e->InThread([](FakeEngine& f) { return f.Clock().BlackUsed(); }), before + 700);
}

TEST(EngineLifecycle, PausedEngineTakesNothing) {
    auto e = StartFake();
    e->Pause();
    e->PostCommand(cmNew);
    e->PostCommand(cmAnalyze);
    EXPECT_TRUE(e->Calls().empty());
    e->Resume();
    e->Sync();
    EXPECT_EQ(e->Calls(), (std::vector<std::string>{"NewGame", "Analyze"}));
}

TEST(EngineLifecycle, StopWaitsForABusyHandler) {
    RecordingSink sink;
    auto e = StartFake();
    e->GoDelay = std::chrono::milliseconds(300);
    e->PostCommand(cmGo);
    ASSERT_TRUE(e->WaitForCall("Go"));
    // The stop's wait ends with the loop, before it runs out.
    const auto start = std::chrono::steady_clock::now();
    e->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, TEngine::kStopWait);
    EXPECT_FALSE(sink.Contains("engine thread still busy"));
    EXPECT_EQ(e->Calls(), (std::vector<std::string>{"Go", "Quit", "BeforeClose", "CloseEngine"}));
    EXPECT_FALSE(e->Running());
    EXPECT_FALSE(e->PostCommand(cmNew));
    e->Stop();  // closes once
    EXPECT_EQ(e->CountOf("CloseEngine"), 1);
}

namespace {

// An adapter blocked in Go until CloseEngine ends its engine.
class BlockedEngine : public FakeEngine {
public:
    using FakeEngine::FakeEngine;

protected:
    void Go() override {
        Note("Go");
        std::unique_lock lock(mutex_);
        closed_.wait(lock, [this] { return killed_; });
    }
    void CloseEngine() override {
        Note("CloseEngine");
        std::lock_guard lock(mutex_);
        killed_ = true;
        closed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable closed_;
    bool killed_ = false;
};

}  // namespace

TEST(EngineLifecycle, StopUnblocksAnAdapterThroughCloseEngine) {
    auto e = TEngine::Create<BlockedEngine>("/engines/blocked", "Blocked", 1);
    ASSERT_TRUE(e->WaitUntilRunning(kHangBound));
    e->PostCommand(cmGo);
    ASSERT_TRUE(e->WaitForCall("Go"));
    e->Stop();
    EXPECT_FALSE(e->Running());
    // The queued quit may still reach the thread between the unblocked Go and
    // the queue's end; nothing else may.
    std::vector<std::string> calls = e->Calls();
    if (calls.size() == 6 && calls.back() == "Quit") calls.pop_back();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"StartEngine", "AfterStart", "Go", "BeforeClose", "CloseEngine"}));
}

TEST(EngineLifecycle, FailedStartEndsTheLoopAndRefusesPosts) {
    const int lines = TLine::LiveCount();
    auto e = TEngine::Create<FakeEngine>("/engines/missing", "Missing", 1, TTickSource{}, true);
    EXPECT_FALSE(e->WaitUntilRunning(kHangBound));
    EXPECT_TRUE(e->Failed());
    EXPECT_FALSE(e->Started());
    EXPECT_TRUE(e->WaitFor(kHangBound));
    EXPECT_FALSE(e->PostLoad(MakeLine({"e2e4"})));
    TThinkOutput think;
    think.Line = MakeLine({});
    EXPECT_FALSE(e->PostToThread(WM_ENGINE_RESP_VARIANT, 1, std::move(think), true));
    EXPECT_EQ(TLine::LiveCount(), lines);
    EXPECT_EQ(e->Calls(), (std::vector<std::string>{"StartEngine"}));
}

TEST(EngineLifecycle, ErrorsInsideTheLoopAreWrittenAndTheLoopGoesOn) {
    RecordingSink sink;
    auto e = StartFake();
    e->ThrowInIdle = true;
    e->PostCommand(cmPing);
    e->Sync();
    e->PostCommand(cmAbort);
    e->Sync();
    EXPECT_TRUE(sink.Contains("Fake: pipe broken"));
    EXPECT_EQ(e->Calls(), (std::vector<std::string>{"IdlePoll throws", "Abort", "AfterAbort"}));
}

TEST(EngineLifecycle, DestroyingARunningEngineStopsIt) {
    RecordingSink sink;
    auto e = StartFake();
    e.reset();
    EXPECT_TRUE(sink.Contains("Engine destroing"));
    EXPECT_TRUE(sink.Contains("Engine destroyed"));
}

TEST(EngineQueue, WakeDescriptorEndsTheWait) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TEngineQueue queue;
    std::thread writer([&] { EXPECT_EQ(::write(fds[1], "x", 1), 1); });
    // Ended by the descriptor, before the wait runs out.
    constexpr auto kWait = std::chrono::seconds(60);
    const auto start = std::chrono::steady_clock::now();
    queue.WaitForMessage(kWait, fds[0]);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWait);
    writer.join();

    // A post ends a descriptor wait as well.
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    std::thread poster([&] { queue.Post({WM_ENGINE_PING, cmPing, {}}); });
    queue.WaitForMessage(kWait, fds[0]);
    poster.join();
    EXPECT_EQ(queue.Size(), 1u);
    EXPECT_EQ(queue.Count(WM_ENGINE_PING), 1);
    EXPECT_EQ(queue.CommandCount(), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(EngineDebug, ShowLastErrorGoesToTheHook) {
    std::string caption, text;
    SetShowErrorHook([&](std::string_view c, std::string_view t) {
        caption = c;
        text = t;
    });
    errno = ENOENT;
    ShowLastError();
    SetShowErrorHook({});
    EXPECT_EQ(caption, "GetLastError");
    EXPECT_EQ(text, std::strerror(ENOENT));
    RecordingSink sink;
    errno = EACCES;
    ShowLastError();
    EXPECT_TRUE(sink.Contains(std::string("GetLastError: ") + std::strerror(EACCES)));
}

// The engine monitor over the fake adapter registered under kinds 0-3: the
// limit posted at the start, searches and the cancellation of a stale go,
// the fields reports set, a bounded start that fails, destruction, and the
// variation text read while reports arrive.
#include <chrono>
#include <thread>

#include "FakeEngine.h"
#include "chess/TNota.h"
#include "engines/TEngineMonitor.h"

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kMate = "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4";
constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// What the fakes did after their own objects died: their close and end.
std::mutex journalMutex;
std::vector<std::string> journal;
std::atomic<int> made{0};

void Journal(std::string line) {
    std::lock_guard lock(journalMutex);
    journal.push_back(std::move(line));
}
std::vector<std::string> TakeJournal() {
    std::lock_guard lock(journalMutex);
    return std::exchange(journal, {});
}

// The fake adapter; a load records the position it was given.
class MonitorFake : public FakeEngine {
public:
    using FakeEngine::FakeEngine;
    ~MonitorFake() override { Journal("destroyed " + EnginePath()); }

protected:
    void LoadGame(TLine& line) override { Note("LoadGame " + line.GetFenText()); }
    void CloseEngine() override {
        FakeEngine::CloseEngine();
        Journal("CloseEngine");
    }
};

// A fake whose start never ends until it is told to quit.
class HangingFake : public MonitorFake {
public:
    using MonitorFake::MonitorFake;

protected:
    void StartEngine() override {
        while (!QuitRequested()) std::this_thread::sleep_for(1ms);
        throw std::runtime_error("start given up");
    }
};

TEnginePtr<> MakeFake(std::string path, std::string name, int hash) {
    ++made;
    return TEngine::Create<MonitorFake>(std::move(path), std::move(name), hash);
}
TEnginePtr<> MakeHanging(std::string path, std::string name, int hash) {
    ++made;
    return TEngine::Create<HangingFake>(std::move(path), std::move(name), hash);
}
TEnginePtr<> MakeFailing(std::string path, std::string name, int hash) {
    ++made;
    return TEngine::Create<MonitorFake>(std::move(path), std::move(name), hash, TTickSource{}, true);
}

constexpr TMonitorClassTable kFakes = {&MakeFake, &MakeFake, &MakeFake, &MakeFake};

MonitorFake& FakeOf(const TEngineMonitor& monitor) {
    return static_cast<MonitorFake&>(*monitor.Engine());
}

TMonitorConfig Config(int kind, int mode, std::int32_t minutes = 0, std::int32_t depth = 0) {
    return {kind, "/engines/fake" + std::to_string(kind), mode, minutes, depth};
}

// The calls made after the start.
std::vector<std::string> CallsAfterStart(MonitorFake& fake) {
    fake.Sync();
    std::vector<std::string> calls = fake.Calls();
    EXPECT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "StartEngine");
    EXPECT_EQ(calls[1], "AfterStart");
    return {calls.begin() + 2, calls.end()};
}

// A search line from the start position with the moves given by squares.
std::unique_ptr<TLine> Variation(const std::vector<std::string>& moves) {
    auto line = MakeLine(moves);
    line->GoToPly(0, true);
    return line;
}

}  // namespace

TEST(TEngineMonitor, LimitAfterTheStart) {
    struct Case {
        int mode;
        std::int32_t minutes, depth;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, 0, 6, {"SetDepth 6"}},
        {0, 5, 0, {"SetTime 5"}},
        {2, 5, 6, {}},
        {7, 5, 6, {}},
    };
    for (int kind = 0; kind < 4; ++kind) {
        for (const Case& c : cases) {
            const std::string what = "kind " + std::to_string(kind) + " mode " + std::to_string(c.mode);
            TEngineMonitor monitor(Config(kind, c.mode, c.minutes, c.depth), kFakes);
            ASSERT_FALSE(monitor.Failed()) << what;
            MonitorFake& fake = FakeOf(monitor);
            EXPECT_EQ(CallsAfterStart(fake), c.calls) << what;
            EXPECT_EQ(fake.EnginePath(), "/engines/fake" + std::to_string(kind)) << what;
            EXPECT_EQ(fake.DisplayName(), "ENGINE1") << what;
            EXPECT_EQ(fake.HashSize(), 2) << what;
            EXPECT_FALSE(monitor.Searching()) << what;
        }
    }
}

TEST(TEngineMonitor, SearchLoadsThePositionThenGoes) {
    for (int kind = 0; kind < 4; ++kind) {
        const std::string what = "kind " + std::to_string(kind);
        TEngineMonitor monitor(Config(kind, 2), kFakes);
        ASSERT_FALSE(monitor.Failed()) << what;
        MonitorFake& fake = FakeOf(monitor);
        CallsAfterStart(fake);
        fake.ClearCalls();

        ASSERT_TRUE(monitor.StartSearch(kMate)) << what;
        EXPECT_TRUE(monitor.Searching()) << what;
        fake.Sync();
        // The position text the engine's line gives back is the one sent,
        // with its move number.
        TLine expected;
        ASSERT_EQ(expected.SetFEN(kMate), 1);
        EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"LoadGame " + expected.GetFenText(), "Go"}))
            << what;

        // A second search before the reply: the first load and go are stale.
        fake.ClearCalls();
        fake.Pause();
        ASSERT_TRUE(monitor.StartSearch(kMate));
        ASSERT_TRUE(monitor.StartSearch(kStart));
        fake.Resume();
        fake.Sync();
        TLine start;
        ASSERT_EQ(start.SetFEN(kStart), 1);
        EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"LoadGame " + start.GetFenText(), "Go"})) << what;
        EXPECT_TRUE(monitor.Searching()) << what;
    }
}

TEST(TEngineMonitor, SearchRefusesAnUnreadablePosition) {
    TEngineMonitor monitor(Config(2, 2), kFakes);
    MonitorFake& fake = FakeOf(monitor);
    CallsAfterStart(fake);
    fake.ClearCalls();
    for (const char* fen :
         {"", "8/8/8/8/8/8/8/8 w - - 0 1", "4k3/8/8/8/8/8/8/8 w - - 0 1", "rnbqkbnr/ppp9/"}) {
        EXPECT_FALSE(monitor.StartSearch(fen)) << fen;
        EXPECT_FALSE(monitor.Searching()) << fen;
    }
    fake.Sync();
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(TEngineMonitor, ReportsSetTheFields) {
    for (int kind = 0; kind < 4; ++kind) {
        const std::string what = "kind " + std::to_string(kind);
        TEngineMonitor monitor(Config(kind, 2), kFakes);
        MonitorFake& fake = FakeOf(monitor);
        ASSERT_TRUE(monitor.StartSearch(kStart));
        fake.Sync();

        // A variation only: 0x3D.
        auto line = Variation({"e2e4", "e7e5", "g1f3"});
        const std::string text = vqchess::LineMovesToText(*line);
        fake.InThread([&](FakeEngine& f) {
            f.Report(reVariant, TThinkOutput{7, -31, 1520, 123456, std::move(line)});
            return 0;
        });
        EXPECT_EQ(monitor.ReportedFlags(), 0x3D) << what;
        EXPECT_EQ(monitor.Score(), -31) << what;
        EXPECT_EQ(monitor.Nodes(), 123456) << what;
        EXPECT_EQ(monitor.SearchTime(), 1520) << what;
        EXPECT_EQ(monitor.Depth(), 7) << what;
        EXPECT_EQ(monitor.VariationText(), text) << what;
        EXPECT_FALSE(text.empty()) << what;
        EXPECT_TRUE(monitor.Searching()) << what;
        EXPECT_TRUE(vqchess::MoveIsNull(monitor.BestMove())) << what;

        // A result without a move: 0x200, still searching.
        fake.InThread([&](FakeEngine& f) {
            f.Report(reResDraw, vqchess::NullMove);
            return 0;
        });
        EXPECT_EQ(monitor.ReportedFlags(), 0x23D) << what;
        EXPECT_TRUE(monitor.Searching()) << what;

        // A result with a move: 0x202 clears searching and gives the move.
        TLine board;
        const TMoveCode e2e4 = MoveOn(board, "e2e4");
        fake.InThread([&](FakeEngine& f) {
            f.Report(reResWhiteMate, e2e4);
            return 0;
        });
        EXPECT_EQ(monitor.ReportedFlags(), 0x23F) << what;
        EXPECT_FALSE(monitor.Searching()) << what;
        EXPECT_EQ(monitor.BestMove().Word, e2e4.Word) << what;
        // Score, nodes and the text stay as the variation left them.
        EXPECT_EQ(monitor.Score(), -31) << what;
        EXPECT_EQ(monitor.VariationText(), text) << what;
    }
}

TEST(TEngineMonitor, SetTimeControlPostsTheRecord) {
    TEngineMonitor monitor(Config(1, 2), kFakes);
    MonitorFake& fake = FakeOf(monitor);
    CallsAfterStart(fake);
    fake.ClearCalls();
    TTimeControl control;
    control.Mode = tcPeriods;
    control.Count = 2;
    control.Periods[0] = {300, 40, 2};
    control.Periods[1] = {60, 0, 0};
    ASSERT_TRUE(monitor.SetTimeControl(control));
    fake.Sync();
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"SetControl1 300/40/2", "SetControl2 60/0/0"}));
}

// An engine that never runs leaves the monitor without one within the
// bound, with nothing shown; so does an unknown kind, with nothing made.
TEST(TEngineMonitor, BoundedStartFails) {
    int shown = 0;
    SetShowErrorHook([&](std::string_view, std::string_view) { ++shown; });
    struct Case {
        const char* what;
        TMonitorClassTable table;
        int kind;
        int made;
    };
    const Case cases[] = {
        {"hangs in its start", {&MakeHanging, &MakeHanging, &MakeHanging, &MakeHanging}, 1, 1},
        {"start fails", {&MakeFailing, &MakeFailing, &MakeFailing, &MakeFailing}, 3, 1},
        {"kind -1", kFakes, -1, 0},
        {"kind 4", kFakes, 4, 0},
        {"kind 5", kFakes, 5, 0},
    };
    constexpr auto kBound = 300ms;
    TakeJournal();
    for (const Case& c : cases) {
        made = 0;
        const auto begin = std::chrono::steady_clock::now();
        TEngineMonitor monitor(Config(c.kind, 1, 0, 6), c.table, kBound);
        const auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_TRUE(monitor.Failed()) << c.what;
        EXPECT_EQ(monitor.Engine(), nullptr) << c.what;
        EXPECT_EQ(made.load(), c.made) << c.what;
        // Given up by the bound given, not by the default one.
        EXPECT_LT(took, TEngineMonitor::kStartBound) << c.what;
        EXPECT_FALSE(monitor.StartSearch(kStart)) << c.what;
        EXPECT_FALSE(monitor.SetTimeControl(TTimeControl{})) << c.what;
        EXPECT_FALSE(monitor.Searching()) << c.what;
        EXPECT_EQ(monitor.VariationText(), "") << c.what;
        if (c.made) {
            const std::vector<std::string> j = TakeJournal();
            EXPECT_EQ(j, (std::vector<std::string>{"destroyed /engines/fake" + std::to_string(c.kind)}))
                << c.what;
        }
    }
    // A start that fails at once ends the wait before its bound runs out.
    constexpr auto kLongBound = 20s;
    const auto begin = std::chrono::steady_clock::now();
    TEngineMonitor failing(Config(0, 2), {&MakeFailing, &MakeFailing, &MakeFailing, &MakeFailing},
                           kLongBound);
    EXPECT_TRUE(failing.Failed());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kLongBound);
    EXPECT_EQ(shown, 0);
    SetShowErrorHook({});
    TakeJournal();
}

TEST(TEngineMonitor, DestructionStopsAndFreesTheEngine) {
    TakeJournal();
    {
        TEngineMonitor monitor(Config(2, 1, 0, 3), kFakes);
        ASSERT_TRUE(monitor.StartSearch(kStart));
        FakeOf(monitor).Sync();
    }
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"CloseEngine", "destroyed /engines/fake2"}));
}

// The window thread reads the variation text while the engine thread
// replaces it; every copy is one of the texts sent whole.
TEST(TEngineMonitor, VariationTextWhileReportsArrive) {
    TEngineMonitor monitor(Config(3, 2), kFakes);
    MonitorFake& fake = FakeOf(monitor);
    const std::vector<std::vector<std::string>> lines = {
        {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6"},
        {"d2d4"},
        {"c2c4", "e7e5", "b1c3", "g8f6", "g2g3", "d7d5"},
    };
    std::vector<std::string> texts{""};
    for (const auto& l : lines) texts.push_back(vqchess::LineMovesToText(*Variation(l)));

    std::atomic<bool> done{false};
    std::thread helper([&] {
        for (int i = 0; !done; ++i) {
            const auto& moves = lines[static_cast<std::size_t>(i) % lines.size()];
            fake.PostToThread(WM_ENGINE_RESP_VARIANT, 0, TThinkOutput{i % 30, i, i, i, Variation(moves)},
                              false);
            if (i % 16 == 15) fake.Sync();  // keeps the queue short
        }
    });
    const auto until = std::chrono::steady_clock::now() + kHangBound;
    while (monitor.VariationText().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    int unknown = 0;
    for (int i = 0; i < 100000; ++i) {
        const std::string text = monitor.VariationText();
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) ++unknown;
        (void)monitor.Score();
        (void)monitor.Depth();
        (void)monitor.Searching();
    }
    done = true;
    helper.join();
    EXPECT_EQ(unknown, 0);
    fake.Sync();
    EXPECT_NE(monitor.VariationText(), "");
}

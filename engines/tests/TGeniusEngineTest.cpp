// The Genius adapter on the fake library: start and close, the records each
// message code sees, positions without moves, and the reports the callback
// turns the library's info records into.
#include "engines/TGeniusEngine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "FakeEngine.h"
#include "base/ByteOrder.h"
#include "platform/dynlib/TDynamicLibrary.h"
#include "testing/TempFolder.h"

using namespace enginetest;

namespace {

// The path is absolute, so the engine's description file and this test's own dlopen name the same
// file and share one loaded copy of the library.
std::string FakeGeniusPath() {
    return vqplatform::ProgramFolder() + "/libfakegenius.so";
}

// The test's own handle on the fake library. Opening a file that is already loaded gives the same
// copy, so the functions reached here act on the very state that the engine drives. The handle
// also keeps that copy mapped after the engine has unloaded its own, so the recorded calls can
// still be read.
class FakeGenius {
public:
    FakeGenius() : handle_(::dlopen(FakeGeniusPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(handle_, nullptr) << ::dlerror();
        // The library's state is global to the process, so it is reset before an engine is made;
        // calls recorded by an earlier run would otherwise count in this one.
        Fn<void (*)()>("Fake_Reset")();
    }
    ~FakeGenius() {
        if (handle_) ::dlclose(handle_);
    }
    FakeGenius(const FakeGenius&) = delete;
    FakeGenius& operator=(const FakeGenius&) = delete;

    // F must match the exported function's real signature: the symbol comes back as a bare pointer
    // and nothing compares the two.
    template <class F>
    F Fn(const char* name) {
        return reinterpret_cast<F>(::dlsym(handle_, name));
    }
    // No length goes with the pointer. The tests mostly pass a temporary record, which is gone
    // when the statement ends.
    void Report(const std::vector<std::uint8_t>& info) {
        Fn<void (*)(const std::uint8_t*)>("Fake_Report")(info.data());
    }
    // False means that the time ran out first. The long default is a bound for loaded machines; a
    // short value, as in the pause test, checks that the library is still held.
    bool WaitIdle(int ms = 20000) { return Fn<std::int32_t (*)(std::int32_t)>("Fake_WaitIdle")(ms) != 0; }
    // The library's loop runs (it starts a little after the thread enters).
    bool InLoop() { return Fn<std::int32_t (*)(std::int32_t)>("Fake_InLoop")(20000) != 0; }
    void SetThinkState(int s) { Fn<void (*)(std::int32_t)>("Fake_SetThinkState")(s); }
    // Codes other than the clock's, in order.
    std::vector<int> Codes() {
        std::vector<int> codes;
        const int n = Fn<std::int32_t (*)()>("Fake_CallCount")();
        for (int i = 0; i < n; ++i) {
            const int code = Fn<std::int32_t (*)(std::int32_t)>("Fake_CallCode")(i);
            // Clock calls depend on how long a test runs, so they would make an exact comparison
            // of the list unsteady. The clock test gets their number as the total count less the
            // size of this list.
            if (code != gmClock) codes.push_back(code);
        }
        return codes;
    }
    // Part of the last call with the code.
    std::vector<std::uint8_t> Part(int code, int part) {
        const int n = Fn<std::int32_t (*)()>("Fake_CallCount")();
        auto get =
            Fn<std::int32_t (*)(std::int32_t, std::int32_t, std::uint8_t*, std::int32_t)>("Fake_CallPart");
        // Searching from the end makes the latest call win when a code was sent several times, as
        // the clock's is.
        for (int i = n - 1; i >= 0; --i) {
            if (Fn<std::int32_t (*)(std::int32_t)>("Fake_CallCode")(i) != code) continue;
            std::vector<std::uint8_t> out(4096);
            // The call returns the part's length, and the buffer is cut to it, so callers can
            // compare sizes and whole contents.
            out.resize(static_cast<std::size_t>(get(i, part, out.data(), 4096)));
            return out;
        }
        // No call with the code gives an empty vector, the same as a part of length zero.
        return {};
    }

private:
    void* handle_;
};

// An engine that can be synchronised with the test and also keeps the reply messages its thread
// takes. That shows replies which produce no report to a monitor.
class SyncGenius : public SyncedEngine<TGeniusEngine> {
public:
    using SyncedEngine::SyncedEngine;
    SyncGenius(std::string path, std::string name, int hash, std::string folder, TTickSource ticks)
        : SyncedEngine(std::move(path), std::move(name), hash, std::move(folder)) {
        // The source is set during construction, so the engine never reaches the test with another
        // clock in use.
        UseTickSource(std::move(ticks));
    }
    // The replies the engine thread has taken, in order.
    std::vector<std::uint32_t> Replies() {
        // The engine thread appends while the test reads, so the list is copied under the lock.
        std::lock_guard lock(mutex_);
        return replies_;
    }

protected:
    void Taken(const TEngineMessage& m) override {
        // Commands posted by the test pass through here as well; without the filter they would mix
        // with the library's replies.
        if (!IsReplyMessage(m.Msg)) return;
        std::lock_guard lock(mutex_);
        replies_.push_back(m.Msg);
    }

private:
    std::mutex mutex_;
    std::vector<std::uint32_t> replies_;
};

// One engine on the fake library. Members are destroyed in reverse order: the engine goes first,
// while the monitor it reports to, the library handle and the folder with its files still exist.
struct GeniusRun {
    vqtesting::TempFolder folder{"vq-genius"};
    FakeGenius fake;
    RecordingMonitor monitor;
    TEnginePtr<SyncGenius> engine;

    explicit GeniusRun(const std::string& ini = "", TTickSource ticks = {}) {
        // The stream is a temporary, so the file is closed and complete at the end of the
        // statement, before the engine is created to read it. In the braces, 4 is the size of the
        // data and the #B list gives its bytes.
        std::ofstream(folder / "genius.eng")
            << "// test engine\nINIT {\n \"" << FakeGeniusPath() << "\", 0, 4,\n [#B: 1, 2, 3, 4]\n}\n";
        // Written before the engine exists, so that the settings are there from its start.
        if (!ini.empty()) std::ofstream(folder / "Engines.ini") << ini;
        engine = ticks
                     ? TEngine::Create<SyncGenius>(folder / "genius.eng", "Genius", 16, folder.Path(), ticks)
                     : TEngine::Create<SyncGenius>(folder / "genius.eng", "Genius", 16, folder.Path());
        // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
        // constructor. The monitor is attached last, so it records nothing of the start.
        EXPECT_TRUE(engine->WaitUntilRunning(kHangBound));
        EXPECT_TRUE(fake.InLoop());
        engine->AttachMonitor(&monitor);
    }
    // A search of the initial position begun, the library idle inside it.
    bool StartSearch() {
        engine->PostLoad(MakeLine({}));
        engine->PostGo();
        // The engine thread must have taken the posted messages before the library is asked;
        // otherwise WaitIdle could succeed on the idle state from before the search.
        engine->Sync();
        return fake.WaitIdle();
    }
};

// An info record: flags, byte 4, score bytes, depth, moves at offsets.
std::vector<std::uint8_t> Info(std::uint32_t flags, int ponder, int pawns, int hundredths, int depth,
                               std::vector<TGeniusMove> variation, TGeniusMove expected = {0, 0, 12},
                               TGeniusMove root = {0, 0, 12}) {
    // Zeroed, so a field that is not set below reads as 0. The variation has to fit between its
    // offset and the end of these 128 bytes.
    std::vector<std::uint8_t> r(128, 0);
    vqbytes::StoreLE32(r.data(), flags);
    r[kInfoPonder] = static_cast<std::uint8_t>(ponder);
    r[kInfoScorePawns] = static_cast<std::uint8_t>(pawns);
    r[kInfoScoreHundredths] = static_cast<std::uint8_t>(hundredths);
    r[kInfoDepth] = static_cast<std::uint8_t>(depth);
    r[kInfoRootOrdinal] = 3;
    std::copy(expected.begin(), expected.end(), r.begin() + kInfoExpected);
    std::copy(root.begin(), root.end(), r.begin() + kInfoRootMove);
    // The list is ended by the no-move value, 12 in the third byte. {kE2E4, kE7E5} becomes nine
    // bytes: 34 24 01, 0C 1C 01, 00 00 0C. An empty variation is the terminator alone.
    variation.push_back({0, 0, 12});
    for (std::size_t i = 0; i < variation.size(); ++i)
        std::copy(variation[i].begin(), variation[i].end(),
                  r.begin() + static_cast<std::ptrdiff_t>(kInfoVariation + 3 * i));
    // Fixed values for time and nodes; the tests here do not check how they are reported.
    vqbytes::StoreLE32(&r[kInfoTime], 1234);
    vqbytes::StoreLE32(&r[kInfoNodes], 56789);
    return r;
}

// From square, to square and a third byte, 1 in these pawn moves and 3 in the knight moves.
// Squares count from a8 along the ranks: 8 * (8 - rank) + file, with file a as 0. So e2 is 8 * 6 +
// 4 = 52 = 0x34, and g1 is 8 * 7 + 6 = 62 = 0x3E.
constexpr TGeniusMove kE2E4{0x34, 0x24, 0x01}, kE7E5{0x0C, 0x1C, 0x01}, kG1F3{0x3E, 0x2D, 0x03},
    kB8C6{0x01, 0x12, 0x03};

}  // namespace

TEST(TGeniusEngine, StartsSendsRecordsAndCloses) {
    // Declared outside the block, so it still records when the engine is closed at the block's
    // end.
    RecordingSink debug;
    {
        GeniusRun run;
        ASSERT_TRUE(run.fake.InLoop());
        auto* block = static_cast<TGeniusBlock*>(run.fake.Fn<void* (*)()>("Fake_Block")());
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->StartCode, 4);
        // The engine was created with 16 and the library is given kilobytes: 16 * 1024 = 16384.
        EXPECT_EQ(block->HashKilobytes, 16 * 1024);
        EXPECT_EQ(std::vector<std::uint8_t>(block->InitData, block->InitData + 4),
                  (std::vector<std::uint8_t>{1, 2, 3, 4}));
        // Called through the block's function pointer, the way the library reaches the adapter.
        block->Debug();
        EXPECT_TRUE(debug.Contains("Genius Callback"));

        run.engine->PostSetTime(5);
        run.engine->PostLoad(MakeLine({"e2e4", "e7e5", "g1f3"}));
        run.engine->PostGo();
        run.engine->Sync();
        ASSERT_TRUE(run.fake.WaitIdle());
        EXPECT_EQ(run.fake.Codes(), std::vector<int>{gmThink});
        // WaitIdle speaks of the library's loop, not of the search: the engine stays busy until a
        // move is reported or the search is stopped.
        EXPECT_TRUE(run.engine->IsBusy());
        const auto tc = run.fake.Part(gmThink, 0);
        ASSERT_EQ(tc.size(), 56u);
        // Five minutes are 5 * 60 = 300 seconds, written to both sides' halves.
        EXPECT_EQ(vqbytes::LoadLE32(&tc[kTcSeconds1]), 300u);
        EXPECT_EQ(vqbytes::LoadLE32(&tc[kGeniusTimeControlHalf + kTcSeconds1]), 300u);
        // Three bytes a move and three for the terminator: 29 * 3 + 3 = 90.
        EXPECT_EQ(run.fake.Part(gmThink, 2).size(), 29u * 3 + 3);  // Black's moves after 2.Nf3
        // The moves played so far, nine bytes for three moves, without a terminator.
        EXPECT_EQ(run.fake.Part(gmThink, 5),
                  (std::vector<std::uint8_t>{0x34, 0x24, 0x01, 0x0C, 0x1C, 0x01, 0x3E, 0x2D, 0x03}));
        EXPECT_EQ(run.fake.Part(gmThink, 3)[0], 1);

        run.engine->PostCommand(cmAbort);
        run.engine->Sync();
        ASSERT_TRUE(run.fake.WaitIdle());
        EXPECT_FALSE(run.engine->IsBusy());
        EXPECT_EQ(run.fake.Codes(), (std::vector<int>{gmThink, gmStop}));
    }
    // Quit reached the library; its thread returned before the unload.
    EXPECT_TRUE(debug.Contains("Quitting genius engine thread"));
    // This checks that each message was written, not the order in which they came.
    for (const char* line : {"EngThread destroing", "EngThread destroyed", "genius engine thread terminated",
                             "genius engine dll unloaded"})
        EXPECT_TRUE(debug.Contains(line)) << line;
}

TEST(TGeniusEngine, PositionsWithoutMovesAnswerAtOnce) {
    const struct {
        std::vector<std::string> moves;
        std::uint8_t result;
    } cases[] = {{{"f2f3", "e7e5", "g2g4", "d8h4"}, rkBlackMates}};
    for (const auto& c : cases) {
        GeniusRun run;
        run.engine->PostLoad(MakeLine(c.moves));
        run.engine->PostGo();
        ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfResult) != 0; }));
        run.engine->Sync();
        EXPECT_EQ(run.monitor.Reports().back().ResultKind, c.result);
        // The result comes from the adapter itself: the library was sent no code but possibly the
        // clock's, which Codes leaves out.
        EXPECT_TRUE(run.fake.Codes().empty());
    }
    GeniusRun run;
    auto stalemate = std::make_unique<TLine>();
    // The black king on a8 is not attacked, but the queen on b6 covers a7, b7 and b8, so Black has
    // no move and is not in check.
    ASSERT_EQ(stalemate->SetFEN("k7/8/1Q6/8/8/8/8/K7 b - - 0 1"), 1);
    run.engine->PostLoad(std::move(stalemate));
    run.engine->PostGo();
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfResult) != 0; }));
    EXPECT_EQ(run.monitor.Reports().back().ResultKind, rkStalemate);
    EXPECT_TRUE(run.fake.Codes().empty());
}

TEST(TGeniusEngine, ReportsOfTheLibrary) {
    GeniusRun run;
    run.engine->PostCommand(cmPonder, 1);
    ASSERT_TRUE(run.StartSearch());

    // Root moves only from depth 5.
    run.fake.Report(Info(ifRootMove, 0, 0, 0, 4, {}, {0, 0, 12}, kE2E4));
    run.fake.Report(Info(ifRootMove, 0, 0, 0, 5, {}, {0, 0, 12}, kG1F3));
    // Reports arrive in order, so once the depth 5 record is seen the depth 4 record has been
    // dealt with too. The count of one further down proves that it was dropped.
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfRootMove) != 0; }));
    // A variation; score bytes 0x81, 50 are -150.
    run.fake.Report(Info(ifVariation, 0, 0x81, 50, 7, {kE2E4, kE7E5, kG1F3}));
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) != 0; }));
    // The move, the expected reply from the variation's second move.
    run.fake.Report(Info(ifMove | ifStateChange, 0, 0, 25, 7, {kE2E4, kE7E5}));
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfMove) != 0; }));
    run.engine->Sync();
    ASSERT_TRUE(run.fake.WaitIdle());
    std::vector<Recorded> reports = run.monitor.Reports();
    int roots = 0;
    for (const Recorded& r : reports) {
        if (r.Flags & sfRootMove) {
            ++roots;
            EXPECT_EQ(r.RootOrdinal, 3);
        }
        if (r.Flags & sfLine) {
            // 0x81 is 1 with the top bit set as the sign: -(1 * 100 + 50) = -150.
            EXPECT_EQ(r.Score, -150);
            EXPECT_EQ(r.VariationText.find("e4"), 0u) << r.VariationText;
        }
        if (r.Flags & sfMove) {
            EXPECT_EQ(MoveText(r.Move), "e2e4");
            EXPECT_EQ(r.Score, 25);
        }
    }
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(run.engine->Shared().ExpectedReply, MoveOn(*MakeLine({"e2e4"}), "e7e5"));
    // Bits cleared after use.
    EXPECT_EQ(vqbytes::LoadLE32(run.engine->Shared().Block.Info) & (ifVariation | ifMove | ifStateChange),
              0u);

    // After its move the library ponders on the game with it.
    EXPECT_EQ(run.fake.Codes(), (std::vector<int>{gmThink, gmPonder}));
    // The record holds the engine's own move alone; the expected reply e7e5 is not among the
    // game's moves.
    EXPECT_EQ(run.fake.Part(gmPonder, 5), (std::vector<std::uint8_t>{0x34, 0x24, 0x01}));
    EXPECT_EQ(run.engine->Shared().State(), gsPondering);

    // While pondering on e7e5: the variation starts with the expected reply,
    // its score negated.
    run.monitor.Clear();
    run.fake.Report(Info(ifVariation, 2, 0, 40, 8, {kG1F3, kB8C6}));
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) != 0; }));
    for (const Recorded& r : run.monitor.Reports())
        if (r.Flags & sfLine) {
            EXPECT_EQ(r.Score, -40);
            // Skips a leading move number: in a text such as "1... e5" both searches give 5, so e5
            // is the first move of the line.
            EXPECT_EQ(r.VariationText.find("e5"), r.VariationText.find_first_not_of(" .0123456789"))
                << r.VariationText;
        }

    // A move report without a move: an error with code 4, once a move is expected.
    run.engine->PostGo();
    run.engine->Sync();
    run.monitor.Clear();
    run.fake.Report(Info(ifMove, 0, 0, 0, 7, {}));
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfError) != 0; }));
    EXPECT_EQ(run.monitor.Reports().back().ErrorKind, ekNoMove);
}

TEST(TGeniusEngine, StartFailsWithLoadFailed) {
    vqtesting::TempFolder folder("vq-genius");
    // The link puts the library in the description's folder, so a bare file name can be resolved
    // against that folder.
    ASSERT_EQ(::symlink(FakeGeniusPath().c_str(), (folder / "libg.so").c_str()), 0);
    // A library that exists but lacks the Genius entry points, so the failure comes after the load
    // of the file, not from a missing one.
    const std::string tiger = vqplatform::ProgramFolder() + "/libfaketiger.so";
    // The size limit is tested one past its end: 16 * 1024 * 1024 + 1 = 16777217.
    const struct {
        const char* what;
        std::string description;  // "" for no file
        bool starts;
    } cases[] = {
        {"relative to the file's folder", "INIT { \"libg.so\", 0, 4, [#B: 1] }", true},
        {"no description file", "", false},
        {"negative size", "INIT { \"libg.so\", 0, -4, [#B: 1] }", false},
        {"size above 16 MiB", "INIT { \"libg.so\", 0, 16777217, [#B: 1] }", false},
        {"a drive path", "INIT { \"C:\\\\genius\\\\libg.so\", 0, 4 }", false},
        {"no such library", "INIT { \"missing.so\", 0, 4 }", false},
        {"no entry points", "INIT { \"" + tiger + "\", 0, 4 }", false},
    };
    for (const auto& c : cases) {
        // A new sink for each case, so a "Load failed" from one case cannot satisfy the next.
        RecordingSink debug;
        const std::string path = folder / "genius.eng";
        // The first case leaves a good description behind; without the removal, the case with no
        // file would find it and start.
        std::remove(path.c_str());
        if (!c.description.empty()) std::ofstream(path) << c.description;
        auto engine = TEngine::Create<TGeniusEngine>(path, "Genius", 1, folder.Path());
        EXPECT_EQ(engine->WaitUntilRunning(kHangBound), c.starts) << c.what;
        if (!c.starts) {
            EXPECT_TRUE(debug.Contains("Load failed")) << c.what;
            // For a missing file and for the negative size, picked out here by its "-4", the
            // message must also name the description file.
            if (c.description.empty() || c.description.find("-4") != std::string::npos) {
                EXPECT_TRUE(debug.Contains(path)) << c.what;
            }
        }
        engine.reset();
    }
}

TEST(TGeniusEngine, SettingsIgnoredMovesAndDroppedReplies) {
    GeniusRun run("[Genius]\r\ndata=0A0B\r\n");
    // The description's data, not Engines.ini, at the start.
    EXPECT_EQ(run.engine->Shared().InitData, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    run.engine->SetDisplayName("Genius");  // settings pending
    run.engine->PostLoad(MakeLine({"e2e4"}));
    run.engine->PostCommand(
        cmIgnoreMoves, TMoveList{MoveOn(*MakeLine({"e2e4"}), "e7e5"), MoveOn(*MakeLine({"e2e4"}), "g8f6")});
    run.engine->PostGo();
    run.engine->Sync();
    ASSERT_TRUE(run.fake.WaitIdle());
    // The two bytes from Engines.ini replace the first two of the description's data; 3 and 4
    // stay. By the time of the search the pending settings have been applied.
    EXPECT_EQ(run.fake.Part(gmThink, 3), (std::vector<std::uint8_t>{0x0A, 0x0B, 3, 4}));
    const auto legal = run.fake.Part(gmThink, 2);
    ASSERT_EQ(legal.size(), 20u * 3 + 3);
    std::vector<std::pair<int, int>> marked;
    // The bound leaves out the terminator: with 63 bytes the last index used is 57, the twentieth
    // move.
    for (std::size_t i = 0; i + 3 < legal.size(); i += 3)
        if (legal[i] & 0x80) marked.push_back({legal[i] & 0x7F, legal[i + 1]});
    // An ignored move stays in the list with the top bit set in its from square: 0x0C for e7
    // becomes 0x8C. Sorting makes the check independent of the order in which moves are generated;
    // g8f6 is 0x06 to 0x15.
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(marked, (std::vector<std::pair<int, int>>{{0x06, 0x15}, {0x0C, 0x1C}}));
}

// Replies the library posts while the engine waits for it to stop: an abort
// drops the queued variations and moves, a forced move only the variations.
TEST(TGeniusEngine, QueuedRepliesAfterAbortAndForce) {
    const struct {
        int command;
        bool moveReported;
    } cases[] = {{cmAbort, false}, {cmForce, true}};
    for (const auto& c : cases) {
        GeniusRun run;
        ASSERT_TRUE(run.StartSearch());
        ASSERT_TRUE(run.engine->IsBusy());
        run.fake.Fn<void (*)(std::int32_t)>("Fake_Hold")(1);
        run.fake.Report(Info(ifVariation, 0, 0, 10, 6, {kE2E4, kE7E5}));
        run.fake.Report(Info(ifMove, 0, 0, 10, 6, {kE2E4, kE7E5}));
        run.engine->PostCommand(c.command);
        // The engine now waits inside its command for the library to stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        run.fake.Fn<void (*)(std::int32_t)>("Fake_Hold")(0);
        ASSERT_TRUE(run.fake.WaitIdle());
        // The absence of a report can be checked only after the engine thread has taken everything
        // the library queued.
        run.engine->Sync();
        EXPECT_FALSE(run.engine->IsBusy());
        bool line = false, move = false;
        for (const Recorded& r : run.monitor.Reports()) {
            line = line || (r.Flags & sfLine);
            move = move || (r.Flags & sfMove);
        }
        EXPECT_FALSE(line) << c.command;
        EXPECT_EQ(move, c.moveReported) << c.command;
    }
}

// While the engine thinks, its clock half is refreshed whenever the used
// time rounded up to whole seconds passes the seconds written, and the
// library is told with code 5.
TEST(TGeniusEngine, IdlePollRefreshesTheClock) {
    // Declared before the run, so the ticks outlive the engine that reads them.
    ManualTicks ticks;
    GeniusRun run("", ticks.Source());
    run.engine->PostSetTime(5);
    run.engine->PostLoad(MakeLine({"e2e4"}));
    run.engine->PostGo();  // Black's clock runs
    run.engine->Sync();
    auto clockCodes = [&] {
        return run.fake.Fn<std::int32_t (*)()>("Fake_CallCount")() -
               static_cast<int>(run.fake.Codes().size());
    };
    // Milliseconds add up over the steps: 900 rounds up to 1 s and is written; 1000 is still 1 s,
    // so nothing is sent; 1100 gives 2; 1950 is still 2; 2050 gives 3.
    const struct {
        std::uint32_t advance;
        int codes;           // clock codes sent by then
        std::uint32_t used;  // Black's used seconds in the last one
    } steps[] = {{0, 0, 0}, {900, 1, 1}, {100, 1, 1}, {100, 2, 2}, {850, 2, 2}, {100, 3, 3}};
    for (const auto& step : steps) {
        ticks.Advance(step.advance);
        run.engine->Sync();
        // The refresh comes from the idle poll and not from a posted message; the second Sync
        // gives the engine thread another round in which to do it.
        run.engine->Sync();
        ASSERT_EQ(clockCodes(), step.codes) << step.advance;
        if (step.codes == 0) continue;
        const auto clock = run.fake.Part(gmClock, 1);
        ASSERT_EQ(clock.size(), 32u);
        // White's half comes first in the record and Black's starts at kGeniusClockHalf. The
        // budget stays at 5 * 60 = 300 while the used seconds grow.
        EXPECT_EQ(vqbytes::LoadLE32(&clock[kGeniusClockHalf + kClkUsed]), step.used);
        EXPECT_EQ(vqbytes::LoadLE32(&clock[kGeniusClockHalf + kClkBudget]), 300u);
        EXPECT_EQ(vqbytes::LoadLE32(&clock[kClkUsed]), 0u);  // White's half stays
    }
}

// The reply the library expects after its move: the move at offset 14, else
// the variation's second move, in the position after the engine's move.
TEST(TGeniusEngine, ExpectedReplyOfAMove) {
    constexpr TGeniusMove kNone{0, 0, 12}, kC7C5{0x0A, 0x1A, 0x01};
    const struct {
        const char* what;
        TGeniusMove offset14;
        std::vector<TGeniusMove> variation;
        const char* expected;  // "" for none
    } cases[] = {
        {"offset 14 over the variation", kC7C5, {kE2E4, kE7E5}, "c7c5"},
        {"offset 14 alone", kC7C5, {kE2E4}, "c7c5"},
        {"the variation's second move", kNone, {kE2E4, kE7E5}, "e7e5"},
        {"neither", kNone, {kE2E4}, ""},
    };
    for (const auto& c : cases) {
        GeniusRun run;
        ASSERT_TRUE(run.StartSearch());
        run.fake.Report(Info(ifMove, 0, 0, 10, 6, c.variation, c.offset14));
        ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfMove) != 0; })) << c.what;
        run.engine->Sync();
        const TMoveCode expected = *c.expected ? MoveOn(*MakeLine({"e2e4"}), c.expected) : vqchess::NullMove;
        // ExpectedReply is shared with the engine thread, so it is read under the state's mutex.
        std::lock_guard lock(run.engine->Shared().Mutex);
        EXPECT_EQ(run.engine->Shared().ExpectedReply, expected) << c.what;
    }
}

// Bit 2 hands the engine thread the library's new state: idle 3034,
// thinking 3035, pondering nothing; none of them becomes a report.
TEST(TGeniusEngine, StateChangesReachTheEngineThread) {
    const struct {
        int state;
        std::vector<std::uint32_t> replies;
    } cases[] = {
        {gsIdle, {WM_ENGINE_RESP_ABORT}},
        {gsThinking, {WM_ENGINE_RESP_THINK}},
        {gsPondering, {}},
    };
    for (const auto& c : cases) {
        GeniusRun run;
        // The flag in the record says just that the state changed; the state itself is asked of
        // the library, so it has to be set before the report.
        run.fake.Fn<void (*)(std::int32_t)>("Fake_SetState")(c.state);
        run.fake.Report(Info(ifStateChange, 0, 0, 0, 3, {}));
        ASSERT_TRUE(run.fake.WaitIdle());
        run.engine->Sync();
        // Comparing the whole list also rules out a second or a wrong reply; while pondering the
        // list must stay empty.
        EXPECT_EQ(run.engine->Replies(), c.replies) << c.state;
        EXPECT_TRUE(run.monitor.Reports().empty()) << c.state;
        EXPECT_EQ(vqbytes::LoadLE32(run.engine->Shared().Block.Info) & ifStateChange, 0u) << c.state;
    }
}

// A paused engine holds the library's thread in its next report until it
// resumes; closing a paused engine lets the thread go and return.
TEST(TGeniusEngine, PauseHoldsTheLibrarysThread) {
    RecordingSink debug;
    GeniusRun run;
    TGeniusShared& shared = run.engine->Shared();
    auto holding = [&] {
        std::unique_lock lock(shared.Mutex);
        // The wait tests Holding before it sleeps, so a thread that was held before this call is
        // not missed.
        return shared.Changed.wait_for(lock, kHangBound, [&] { return shared.Holding; });
    };
    ASSERT_TRUE(run.StartSearch());

    run.engine->Pause();
    run.fake.Report(Info(ifVariation, 0, 0, 20, 6, {kE2E4, kE7E5}));
    ASSERT_TRUE(holding());
    // The short wait has to run out: the library's thread is still inside the callback with its
    // report.
    EXPECT_FALSE(run.fake.WaitIdle(50));
    // Pauses do not add up: the single Resume below is enough after two of them.
    run.engine->Pause();  // already paused
    run.engine->Resume();
    ASSERT_TRUE(run.fake.WaitIdle());
    ASSERT_TRUE(run.monitor.WaitFor([](const Recorded& r) { return (r.Flags & sfLine) != 0; }));

    run.engine->Pause();
    run.fake.Report(Info(ifVariation, 0, 0, 30, 7, {kE2E4, kE7E5}));
    ASSERT_TRUE(holding());
    // Closed without a Resume. The held thread must be released by the closing itself, or it could
    // neither take the quit nor return, and the library could not be unloaded.
    run.engine.reset();
    EXPECT_TRUE(debug.Contains("Quitting genius engine thread"));
    EXPECT_TRUE(debug.Contains("genius engine dll unloaded"));
}

// The library's thread keeps its share of the state, and with it the
// library, until eng_StartThread returns, even when its TEngThread is gone.
TEST(TEngThread, KeepsTheStateUntilTheLibraryReturns) {
    RecordingSink debug;
    FakeGenius fake;
    auto shared = std::make_shared<TGeniusShared>();
    // No engine here: the test fills in what the thread needs, the two entry points and the game
    // record. The record lies inside the shared state, so the block's pointer is good as long as
    // that state lives.
    shared->StartThread = fake.Fn<TGeniusStartThread>("eng_StartThread");
    shared->ProcessMessage = fake.Fn<TGeniusProcessMessage>("eng_ProcessMessage");
    shared->Block.Game = &shared->Game.Record();
    // Watches the state's lifetime without adding a share that would prolong it.
    const std::weak_ptr<TGeniusShared> alive = shared;

    auto thread = std::make_unique<TEngThread>(shared);
    ASSERT_TRUE(thread->WaitStarted(kHangBound));
    EXPECT_TRUE(thread->Started());
    EXPECT_EQ(shared->Block.StartCode, 4);
    ASSERT_TRUE(fake.InLoop());

    // Held before the quit is sent, so eng_StartThread cannot return yet and the short wait below
    // must run out.
    fake.Fn<void (*)(std::int32_t)>("Fake_Hold")(1);
    shared->Send(gmQuit);
    EXPECT_FALSE(thread->WaitEnded(std::chrono::milliseconds(20)));
    thread.reset();  // the library has not returned: the thread goes on alone
    EXPECT_TRUE(debug.Contains("EngThread destroing"));
    EXPECT_TRUE(debug.Contains("EngThread destroyed"));
    // With the test's share gone and the TEngThread destroyed, a state that is still alive can be
    // held only by the running thread.
    shared.reset();
    EXPECT_FALSE(alive.expired());

    fake.Fn<void (*)(std::int32_t)>("Fake_Hold")(0);
    const auto until = std::chrono::steady_clock::now() + kHangBound;
    // Nothing announces the release of the last share, so it is polled, with a bound that turns a
    // hang into a failure.
    while (!alive.expired() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(alive.expired());
    EXPECT_TRUE(debug.Contains("Quitting genius engine thread"));
}

// Test doubles of the engine tests: an adapter that records every virtual
// operation with its arguments, a monitor that records every report, a
// manual tick source, a debug sink that keeps its lines, and an engine of
// any class that a test can wait on. Waits are condition-variable waits;
// their time bound only turns a hang into a failure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chess/TLine.h"
#include "chess/TMoveCode.h"
#include "chess/TNota.h"
#include "engines/EngineDebug.h"
#include "engines/TEngine.h"

namespace enginetest {

using namespace vqengines;

// The engines' debug lines while it lives, printed when the test failed.
class DebugRecord {
public:
    DebugRecord() {
        SetDebugSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~DebugRecord() {
        SetDebugSink({});
        if (!::testing::Test::HasFailure()) return;
        for (const std::string& line : lines_) std::printf("debug: %s\n", line.c_str());
    }
    DebugRecord(const DebugRecord&) = delete;
    DebugRecord& operator=(const DebugRecord&) = delete;

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};
using vqchess::TLine;
using vqchess::TMoveCode;

inline constexpr std::chrono::seconds kHangBound{20};
// A message number outside the protocol: handled by no rule, cancels nothing.
inline constexpr std::uint32_t kSentinel = 0x7FFF;

inline std::string SquareText(int sq) {
    return {static_cast<char>('a' + (sq & 7)), static_cast<char>('1' + (sq >> 4))};
}
inline std::string MoveText(TMoveCode m) {
    if (vqchess::MoveIsNull(m)) return "null";
    return SquareText(vqchess::MoveFromSquare(m)) + SquareText(vqchess::MoveToSquare(m));
}

// The move given by squares ("e2e4") on the line's board.
inline TMoveCode MoveOn(TLine& line, const std::string& squares) {
    TMoveCode m;
    EXPECT_TRUE(line.ParseSquarePair(squares, m)) << squares;
    return m;
}

// The current line's moves from its start, as squares.
inline std::string LineText(TLine& line) {
    std::string out;
    const int current = line.CurrentPly();
    for (int p = 1; p <= line.LastPly(); ++p) {
        line.GoToPly(p, true);
        if (!out.empty()) out += ' ';
        out += MoveText(line.GetCurrentMove());
    }
    line.GoToPly(current, true);
    return out;
}

// A line played from the start by squares, counted (default capacity).
inline std::unique_ptr<TLine> MakeLine(const std::vector<std::string>& moves) {
    auto line = std::make_unique<TLine>();
    for (const std::string& m : moves) line->AddMove(MoveOn(*line, m), true);
    return line;
}

class ManualTicks {
public:
    std::uint32_t Now() const { return now_.load(); }
    void Set(std::uint32_t t) { now_ = t; }
    void Advance(std::uint32_t ms) { now_ += ms; }
    TTickSource Source() {
        return [this] { return Now(); };
    }

private:
    std::atomic<std::uint32_t> now_{1000};
};

class RecordingSink {
public:
    RecordingSink() {
        SetDebugSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~RecordingSink() { SetDebugSink({}); }
    bool Contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const std::string& l : lines_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

struct Recorded {
    std::uint16_t Flags;
    TMoveCode Move;
    std::int32_t Score;
    std::int32_t TimeInfo;
    std::int32_t ClockTime;
    std::uint8_t ResultKind;
    std::uint8_t ErrorKind;
    std::int32_t RootOrdinal;
    std::string VariationText;
    std::string UnparsedText;
    bool HasLine;
};

class RecordingMonitor : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        const Recorded r{info.Flags,         info.Move,         info.Score,          info.TimeInfo,
                         info.ClockTime,     info.ResultKind,   info.ErrorKind,      info.RootOrdinal,
                         info.VariationText, info.UnparsedText, info.Line != nullptr};
        if (Also) Also(r);
        std::lock_guard lock(mutex_);
        reports_.push_back(r);
        changed_.notify_all();
    }
    // Called with every report too (set before attaching).
    std::function<void(const Recorded&)> Also;
    std::vector<Recorded> Reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }
    // True once some report satisfies the test.
    bool WaitFor(const std::function<bool(const Recorded&)>& test) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHangBound, [&] {
            for (const Recorded& r : reports_)
                if (test(r)) return true;
            return false;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Recorded> reports_;
};

// An engine of the given class that a test can wait on: Sync() returns once
// every message posted before has been taken and handled. The sentinel that
// marks the point never reaches the engine's handler; Taken() sees every
// other message, in the engine thread, before the engine handles it.
template <class Engine>
class SyncedEngine : public Engine {
public:
    using Engine::Engine;

    void Sync() {
        const int ticket = ++tickets_;
        EXPECT_TRUE(this->PostToThread(kSentinel, ticket, {}, false));
        std::unique_lock lock(syncMutex_);
        EXPECT_TRUE(syncChanged_.wait_for(lock, kHangBound, [&] { return synced_ >= ticket; }))
            << "engine hangs";
    }

protected:
    virtual void Taken(const TEngineMessage&) {}

    void HandleMessage(TEngineMessage& m, bool& handled) override {
        if (m.Msg == kSentinel) {
            std::lock_guard lock(syncMutex_);
            synced_ = std::max(synced_, m.WParam);
            syncChanged_.notify_all();
            return;
        }
        Taken(m);
        Engine::HandleMessage(m, handled);
    }

private:
    std::mutex syncMutex_;
    std::condition_variable syncChanged_;
    std::int32_t synced_ = 0;
    std::atomic<int> tickets_{0};
};

class FakeEngine : public TEngine {
public:
    FakeEngine(std::string path, std::string name, int hash, TTickSource ticks = {}, bool failStart = false)
        : TEngine(path, name, hash), failStart_(failStart) {
        if (ticks) UseTickSource(std::move(ticks));
    }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void ClearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
        messages_.clear();
    }
    // Messages that reached the handler (after the cancellation rules).
    std::vector<std::pair<std::uint32_t, std::int32_t>> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    // Waits until the adapter has been called for op.
    bool WaitForCall(const std::string& op) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHangBound, [&] {
            for (const std::string& c : calls_)
                if (c == op || c.rfind(op + " ", 0) == 0) return true;
            return false;
        });
    }
    void Note(std::string text) { Record(std::move(text)); }
    int CountOf(const std::string& op) const {
        int n = 0;
        for (const std::string& c : Calls()) n += c == op || c.rfind(op + " ", 0) == 0;
        return n;
    }
    // Waits until every message posted before has been taken and handled.
    void Sync() {
        const int ticket = ++tickets_;
        EXPECT_TRUE(PostToThread(kSentinel, ticket, {}, false));
        std::unique_lock lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, kHangBound, [&] { return synced_ >= ticket; })) << "engine hangs";
    }
    // Runs in the engine thread: the tests read engine-thread state here.
    template <class F>
    auto InThread(F f) {
        using R = decltype(f(*this));
        R result{};
        inThread_ = [&] { result = f(*this); };
        Sync();
        inThread_ = nullptr;
        return result;
    }

    // Scripted behaviour.
    std::function<void(FakeEngine&)> OnGo;
    std::chrono::milliseconds GoDelay{0};
    std::atomic<bool> ThrowInIdle{false};

protected:
    void HandleMessage(TEngineMessage& m, bool& handled) override {
        if (m.Msg == kSentinel) {
            if (inThread_) inThread_();
            std::lock_guard lock(mutex_);
            synced_ = std::max(synced_, m.WParam);
            changed_.notify_all();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            messages_.emplace_back(m.Msg, m.WParam);
        }
        TEngine::HandleMessage(m, handled);
    }
    void Record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    void StartEngine() override {
        Record("StartEngine");
        if (failStart_) throw std::runtime_error("no such program");
    }
    void CloseEngine() override { Record("CloseEngine"); }
    void AfterStart() override { Record("AfterStart"); }
    void AfterAbort() override { Record("AfterAbort"); }
    void AfterForce() override { Record("AfterForce"); }
    void BeforeClose() override { Record("BeforeClose"); }
    void IdlePoll() override {
        if (ThrowInIdle.exchange(false)) {
            Record("IdlePoll throws");
            throw std::runtime_error("pipe broken");
        }
    }
    void NewGame() override { Record("NewGame"); }
    void SetTime(std::int32_t minutes) override { Record("SetTime " + std::to_string(minutes)); }
    void SetDepth(std::int32_t depth) override { Record("SetDepth " + std::to_string(depth)); }
    void SetControl1(const TTimePeriod& p) override {
        Record("SetControl1 " + std::to_string(p.Seconds) + "/" + std::to_string(p.Moves) + "/" +
               std::to_string(p.Increment));
    }
    void SetControl2(const TTimePeriod& p) override {
        Record("SetControl2 " + std::to_string(p.Seconds) + "/" + std::to_string(p.Moves) + "/" +
               std::to_string(p.Increment));
    }
    int SetBoard(TLine& position) override {
        Record("SetBoard " + position.GetFEN() + " | " + LineText(position));
        return 0;
    }
    void LoadGame(TLine& line) override { Record("LoadGame " + std::to_string(line.UserValue())); }
    void Go() override {
        Record("Go");
        if (GoDelay.count() > 0) std::this_thread::sleep_for(GoDelay);
        if (OnGo) OnGo(*this);
    }
    void Analyze() override { Record("Analyze"); }
    void UseTablebases() override { Record("UseTablebases"); }
    void MoveNow() override { Record("MoveNow"); }
    void PlayMove(TMoveCode move) override { Record("PlayMove " + MoveText(move)); }
    void Back() override { Record("Back"); }
    void GoToPly(std::int32_t ply) override { Record("GoToPly " + std::to_string(ply)); }
    void Undo() override { Record("Undo"); }
    void AddMove(TMoveCode move) override { Record("AddMove " + MoveText(move)); }
    void IgnoreMoves(const TMoveList& moves) override {
        std::string s = "IgnoreMoves";
        for (TMoveCode m : moves) s += " " + MoveText(m);
        Record(s);
    }
    void SetTimeWhite(std::int32_t s) override { Record("SetTimeWhite " + std::to_string(s)); }
    void SetTimeBlack(std::int32_t s) override { Record("SetTimeBlack " + std::to_string(s)); }
    void Abort() override { Record("Abort"); }
    void Quit() override { Record("Quit"); }
    void SetPonder(bool on) override { Record(std::string("SetPonder ") + (on ? "1" : "0")); }
    void AfterMove() override { Record("AfterMove"); }
    void PonderMove(TMoveCode move) override { Record("PonderMove " + MoveText(move)); }
    void LoadHashTable(const std::string& file) override { Record("LoadHashTable " + file); }
    void SaveHashTable(const std::string& file) override { Record("SaveHashTable " + file); }

private:
    bool failStart_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<std::pair<std::uint32_t, std::int32_t>> messages_;
    std::int32_t synced_ = 0;
    std::atomic<int> tickets_{0};
    std::function<void()> inThread_;
};

// A fake engine that runs, with its start calls cleared.
inline TEnginePtr<FakeEngine> StartFake(TTickSource ticks = {}) {
    auto engine = TEngine::Create<FakeEngine>("/engines/fake", "Fake", 16, std::move(ticks));
    EXPECT_TRUE(engine->WaitUntilRunning(kHangBound));
    engine->ClearCalls();
    return engine;
}

}  // namespace enginetest

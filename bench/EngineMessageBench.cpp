// Engine thread messages: the round trip from posting cmForceMove to the
// monitor's reMove beside a bare condition-variable ping-pong, and draining
// queued variation replies that a queued command cancels one by one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "chess/TLine.h"
#include "engines/TEngine.h"

namespace {

using namespace vqengines;
using Clock = std::chrono::steady_clock;

// Also the number of samples in each iteration, and a multiple of four, so every iteration ends
// with the knights back home.
constexpr int kTrips = 10000;

// Signals every report and every handled ping.
class Signal : public TESearchMonitor {
public:
    void Notify(TESearchInformation&) override { Bump(); }
    // The count changes under the mutex, so a waiter cannot test it, miss the change and then
    // sleep through the notification.
    void Bump() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    // Waits for a total since construction, not for the next event. The count is never reset, so a
    // signal that came before the call still satisfies it.
    void WaitFor(long n) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return count_ >= n; });
    }
    long Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long count_ = 0;
};

class BenchEngine : public TEngine {
public:
    BenchEngine(std::string path, std::string name, int hash, Signal* pings)
        : TEngine(path, name, hash), pings_(pings) {}

protected:
    void HandleMessage(TEngineMessage& m, bool& handled) override {
        // The base class handles the message first, so the bump tells the waiter that the ping has
        // been dealt with and not merely received.
        TEngine::HandleMessage(m, handled);
        if (m.Msg == WM_ENGINE_PING) pings_->Bump();
    }

private:
    // Not owned. The benchmarks declare their Signal before the engine, so it is destroyed after
    // it.
    Signal* pings_;
};

// Sorts the caller's samples in place and needs at least one. With 10,000 samples it reads indexes
// 5,000 and 9,900. The callers clear the list in each iteration, so the figures describe the last
// one.
void Percentiles(benchmark::State& state, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    state.counters["p50_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
}

// Knights out and back: legal for ever.
std::vector<vqchess::TMoveCode> KnightShuffle() {
    vqchess::TLine line;
    std::vector<vqchess::TMoveCode> moves;
    for (const char* squares : {"g1f3", "g8f6", "f3g1", "f6g8"}) {
        vqchess::TMoveCode m;
        line.ParseSquarePair(squares, m);
        // The move is played before the next pair is parsed, because f3g1 needs the knight that
        // g1f3 put on f3.
        line.AddMove(m, true);
        moves.push_back(m);
    }
    return moves;
}

void BM_EngineForceMoveRoundTrip(benchmark::State& state) {
    Signal reports, pings;
    auto engine = TEngine::Create<BenchEngine>("/bench", "Bench", 1, &pings);
    engine->WaitUntilRunning(std::chrono::seconds(10));
    engine->AttachMonitor(&reports);
    const auto moves = KnightShuffle();
    std::vector<double> us;
    for (auto _ : state) {
        us.clear();
        engine->PostCommand(cmNew);
        for (int i = 0; i < kTrips; ++i) {
            // Read before posting. Read afterwards, it could already include the reply, and the
            // wait would then be for a second report.
            const long before = reports.Count();
            const auto start = Clock::now();
            engine->PostCommand(cmForceMove, moves[static_cast<std::size_t>(i % 4)]);
            reports.WaitFor(before + 1);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    // The engine holds the address of a local object, so it is detached while that object still
    // exists.
    engine->DetachMonitor();
    Percentiles(state, us);
    state.SetItemsProcessed(state.iterations() * kTrips);
}
BENCHMARK(BM_EngineForceMoveRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor for a round trip between two threads: one mutex, one condition variable and two
// counters. A question is open while asked is ahead of answered, and both sides recheck their
// condition, since they share the variable and may be woken by their own kind of notice.
void BM_ConditionVariablePingPong(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable changed;
    long asked = 0, answered = 0;
    bool done = false;
    std::thread peer([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return asked > answered || done; });
            if (done) return;
            answered = asked;
            changed.notify_all();
        }
    });
    std::vector<double> us;
    for (auto _ : state) {
        us.clear();
        for (int i = 0; i < kTrips; ++i) {
            // The time to get the lock is included, as it is part of handing over a message.
            const auto start = Clock::now();
            std::unique_lock lock(mutex);
            ++asked;
            changed.notify_all();
            // Waiting releases the mutex, and only then can the peer see the question and answer
            // it.
            changed.wait(lock, [&] { return answered == asked; });
            lock.unlock();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
    }
    {
        std::lock_guard lock(mutex);
        // Set only after every question is answered. The join must follow, since destroying a
        // joinable thread ends the program and the peer uses these locals.
        done = true;
        changed.notify_all();
    }
    peer.join();
    Percentiles(state, us);
    state.SetItemsProcessed(state.iterations() * kTrips);
}
BENCHMARK(BM_ConditionVariablePingPong)->Unit(benchmark::kMillisecond)->Iterations(3);

// n variation replies queued in front of a ping: each sees the ping queued
// and is dropped; the time is from the resume to the ping handled.
void BM_DrainCancelledVariants(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Signal pings;
    auto engine = TEngine::Create<BenchEngine>("/bench", "Bench", 1, &pings);
    engine->WaitUntilRunning(std::chrono::seconds(10));
    // Runs on across iterations because the Signal's count does too: each iteration posts one
    // ping, so the third waits for a count of 3.
    long handled = 0;
    for (auto _ : state) {
        // While the engine is paused the messages pile up, so all n replies and the ping are
        // queued before the first is handled.
        engine->Pause();
        for (int i = 0; i < n; ++i) engine->PostToThread(WM_ENGINE_RESP_VARIANT, 0, TThinkOutput{}, true);
        engine->PostCommand(cmPing);
        const auto start = Clock::now();
        engine->Resume();
        pings.WaitFor(++handled);
        // Reports only the drain; filling the queue is left out, which is why the benchmark uses
        // manual time.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
// The tenfold step in size shows whether the cost per message stays level as the queue grows.
BENCHMARK(BM_DrainCancelledVariants)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

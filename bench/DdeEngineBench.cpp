// The conversation layer and the DDE engine: a poke answered by advise data
// through the layer (p50 and p99 over 10,000 round trips) beside a bare
// ping-pong over a Unix socket pair; the time from starting bin/dde_engine
// to its conversation; and from creating TZarkov to its first move at depth
// 10 beside stockfish alone over UCI at the same depth.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/ChildProcess.h"
#include "chess/CommonX.h"
#include "engines/TZarkov.h"
#include "platform/dde/Ddeml.h"
#include "platform/uci/TUciChild.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqplatform;
using Clock = std::chrono::steady_clock;
// Each of the two round-trip benchmarks does all of these trips inside its single iteration, so
// the percentiles have 10,000 samples to draw on.
constexpr int kRoundTrips = 10000;

// Sorts the samples in place and picks by index: with 10,000 of them, p50 is element 5000 and p99
// element 9900. Integer division keeps both indexes below the size, even for one sample. With no
// samples the counters are left unset.
void Percentiles(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["p50 us"] = us[us.size() / 2];
    state.counters["p99 us"] = us[us.size() * 99 / 100];
}

// XDG_RUNTIME_DIR pointed at a private folder for the run.
class PrivateRuntime {
public:
    // The folder member is built before this body runs, so its path is ready. The benchmarks
    // create this object before they start a thread or a program, since setenv must not run beside
    // a getenv in another thread.
    PrivateRuntime() { ::setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1); }
    const std::string& Path() const { return folder_.Path(); }

private:
    vqtesting::TempFolder folder_{"vq-ddebench"};
};

// A server thread that answers every poke with its text as advise data.
struct Echo {
    // Zero asks DdeInitialize for a new instance; the id it stores here is what the callback
    // passes back to the layer.
    DWORD inst = 0;
    HSZ topic = nullptr, item = nullptr;
    // Holds the poked bytes between two callbacks: the poke stores them and the later advise
    // request reads them.
    std::string last;
};
// A DDE callback has no argument for user data, so the server thread leaves its Echo here before
// it initializes the instance.
Echo* gEcho = nullptr;

// A poke is answered in two steps: XTYP_POKE stores the text and posts an advise, and the
// XTYP_ADVREQ that follows fetches the stored text as a data handle.
HDDEDATA EchoCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    Echo& e = *gEcho;
    switch (type) {
        case XTYP_CONNECT:
        case XTYP_ADVSTART:
            // Nonzero accepts the conversation or the advise loop; zero would refuse it.
            return DdeFlags(1);
        case XTYP_POKE:
            // With a null buffer DdeGetData returns only the size, so the string is sized first
            // and filled by the second call. The benchmark's poke has 15 bytes, its ending zero
            // included.
            e.last.assign(DdeGetData(data, nullptr, 0, 0), '\0');
            DdeGetData(data, reinterpret_cast<unsigned char*>(e.last.data()),
                       static_cast<DWORD>(e.last.size()), 0);
            // Posted only after the copy, so that the request it causes finds the new text and not
            // that of the previous poke.
            DdePostAdvise(e.inst, e.topic, e.item);
            return DdeFlags(DDE_FACK);
        case XTYP_ADVREQ:
            return DdeCreateDataHandle(e.inst, reinterpret_cast<const unsigned char*>(e.last.data()),
                                       static_cast<DWORD>(e.last.size()), 0, e.item, CF_TEXT, 0);
        default:
            return nullptr;
    }
}

int gAdvised = 0;
// Serves both client benchmarks. Only advise data moves the counter, so other callbacks, such as
// the completion of an asynchronous poke, do not end a wait for the answer.
HDDEDATA CountCallback(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    if (type == XTYP_ADVDATA) ++gAdvised;
    return DdeFlags(DDE_FACK);
}

void BM_DdePokeAnsweredByAdvise(benchmark::State& state) {
    PrivateRuntime runtime;
    std::atomic<bool> ready{false}, stop{false};
    std::thread server([&] {
        Echo echo;
        gEcho = &echo;
        // Called on the server thread itself, because a DDEML instance belongs to the thread that
        // initializes it, and its callbacks run there.
        DdeInitialize(&echo.inst, &EchoCallback, 0, 0);
        const HSZ service = DdeCreateStringHandle(echo.inst, "BENCH", CP_WINANSI);
        echo.topic = DdeCreateStringHandle(echo.inst, "CHESS", CP_WINANSI);
        echo.item = DdeCreateStringHandle(echo.inst, "ITEM_000", CP_WINANSI);
        DdeNameService(echo.inst, service, nullptr, DNS_REGISTER);
        // Set last, once the string handles exist and the service is registered, so the client
        // does not try to connect too early.
        ready = true;
        while (!stop) {
            // The short timeout bounds how long an idle server takes to see the stop flag.
            DdeWait(echo.inst, std::chrono::milliseconds(5));
            DdeDispatch(echo.inst);
        }
        DdeUninitialize(echo.inst);
    });
    while (!ready) std::this_thread::yield();
    DWORD inst = 0;
    DdeInitialize(&inst, &CountCallback, APPCMD_CLIENTONLY, 0);
    const HSZ service = DdeCreateStringHandle(inst, "BENCH", CP_WINANSI);
    const HSZ topic = DdeCreateStringHandle(inst, "CHESS", CP_WINANSI);
    const HSZ item = DdeCreateStringHandle(inst, "ITEM_000", CP_WINANSI);
    const HCONV conv = DdeConnect(inst, service, topic, nullptr);
    // The advise loop is started only if the connection succeeded, and synchronously with a limit
    // of 3 seconds. Without that loop the pokes would bring no advise data back.
    if (conv == nullptr ||
        DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART, 3000, nullptr) == nullptr) {
        state.SkipWithError("no conversation");
    } else {
        static const char kText[] = "make_move e2e4";
        std::vector<double> us;
        for (auto _ : state) {
            us.clear();
            for (int i = 0; i < kRoundTrips; ++i) {
                const auto begin = Clock::now();
                // Read before the poke goes out, so an answer handled before the loop below begins
                // still counts as a change.
                const int before = gAdvised;
                DWORD id = 0;
                // Asynchronous, so the call does not wait for the acknowledgement; the time runs
                // until the advise data itself has been dispatched.
                DdeClientTransaction(reinterpret_cast<const unsigned char*>(kText), sizeof kText, conv, item,
                                     CF_TEXT, XTYP_POKE, TIMEOUT_ASYNC, &id);
                // One dispatch may deliver something other than the answer, so the loop goes by
                // the counter and not by the return of DdeWait.
                while (gAdvised == before) {
                    DdeWait(inst, std::chrono::milliseconds(100));
                    DdeDispatch(inst);
                }
                us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
            }
        }
        Percentiles(state, us);
    }
    // The client leaves while the server is still dispatching; only then is the server told to
    // stop and joined.
    DdeUninitialize(inst);
    stop = true;
    server.join();
}
BENCHMARK(BM_DdePokeAnsweredByAdvise)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same round trip as bare bytes over a socket pair and an echo thread.
void BM_UnixSocketPingPong(benchmark::State& state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    std::thread echo([fd = fds[1]] {
        char buffer[64];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // Ends the thread at end of stream, on an error or after a short write. The shutdown
            // after the timing loop brings about the first of these.
            if (n <= 0 || ::write(fd, buffer, static_cast<std::size_t>(n)) != n) break;
        }
    });
    static const char kText[] = "make_move e2e4";
    std::vector<double> us;
    for (auto _ : state) {
        us.clear();
        for (int i = 0; i < kRoundTrips; ++i) {
            const auto begin = Clock::now();
            char buffer[64];
            if (::write(fds[0], kText, sizeof kText) != static_cast<ssize_t>(sizeof kText)) break;
            std::size_t got = 0;
            // A stream socket may deliver the 15 bytes in pieces, so reads are added up until the
            // whole text is back. The content is not compared, so each read may overwrite the
            // buffer.
            while (got < sizeof kText) {
                const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
        }
    }
    ::shutdown(fds[0], SHUT_RDWR);
    // The descriptors are closed only after the join, so the thread cannot read from a number that
    // has been closed or given to another file.
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
    Percentiles(state, us);
}
BENCHMARK(BM_UnixSocketPingPong)->Iterations(1)->Unit(benchmark::kMillisecond);

// Adds the slash only where it is missing, so "/opt/bin" and "/opt/bin/" both give
// "/opt/bin/dde_engine". The folder must not be empty, because back() needs a character.
std::string StandIn() {
    std::string folder = vqchess::GetProgramFolder();
    if (folder.back() != '/') folder += '/';
    return folder + "dde_engine";
}

// From starting the program to the conversation it offers.
void BM_DdeEngineConnect(benchmark::State& state) {
    PrivateRuntime runtime;
    DWORD inst = 0;
    DdeInitialize(&inst, &CountCallback, APPCMD_CLIENTONLY, 0);
    const HSZ service = DdeCreateStringHandle(inst, "ZARKOV4", CP_WINANSI);
    const HSZ topic = DdeCreateStringHandle(inst, "CHESS", CP_WINANSI);
    for (auto _ : state) {
        // Created inside the timed part, so starting the process counts towards the result.
        vqbase::TChildProcess child(vqbase::TSpawnOptions{.Args = {StandIn()}, .OwnGroup = true});
        HCONV conv = nullptr;
        const auto until = Clock::now() + std::chrono::seconds(10);
        // Connecting fails until the program offers its service, so it is tried again after a
        // pause of 1 ms, for 10 seconds at most. That pause also limits how finely the time is
        // resolved.
        while (conv == nullptr && Clock::now() < until) {
            conv = DdeConnect(inst, service, topic, nullptr);
            if (conv == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (conv == nullptr) state.SkipWithError("no conversation");
        // Ending the conversation and the process stays out of the measured time.
        state.PauseTiming();
        DdeDisconnect(conv);
        child.WaitFor(std::chrono::seconds(1));
        child.KillAndWait();
        state.ResumeTiming();
    }
    DdeUninitialize(inst);
}
BENCHMARK(BM_DdeEngineConnect)->Iterations(10)->Unit(benchmark::kMillisecond);

// Lets the benchmark thread sleep until the engine reports a move: Notify sets a flag under the
// mutex and Wait checks it. A move reported before Wait is called is therefore not lost. Wait
// returns false if 30 seconds pass without one.
class FirstMove : public vqengines::TESearchMonitor {
public:
    void Notify(vqengines::TESearchInformation& info) override {
        if (!(info.Flags & vqengines::sfMove)) return;
        std::lock_guard lock(mutex_);
        moved_ = true;
        changed_.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return moved_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool moved_ = false;
};

// From creating the engine to its first move at depth 10.
void BM_ZarkovFirstMove(benchmark::State& state) {
    if (::access("/usr/games/stockfish", X_OK) != 0) {
        state.SkipWithError("stockfish not installed");
        return;
    }
    PrivateRuntime runtime;
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the engine is created with the same folder.
    std::ofstream(runtime.Path() + "/Engines.ini") << "[ZARKOV]\r\nParameters=\r\n";
    for (auto _ : state) {
        // Declared before the engine so that it outlives it, and made anew in each iteration so
        // that its flag starts out false.
        FirstMove monitor;
        auto engine = vqengines::TEngine::Create<vqengines::TZarkov>(StandIn(), "ZARKOV", 0, runtime.Path());
        // Attached before the search is posted, so that the first move cannot go by unseen.
        engine->AttachMonitor(&monitor);
        engine->PostSetDepth(10);
        engine->PostGo();
        if (!monitor.Wait()) state.SkipWithError("no move");
        state.PauseTiming();
        engine.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZarkovFirstMove)->Iterations(5)->Unit(benchmark::kMillisecond);

// Stockfish alone: start, handshake and a search at depth 10.
void BM_StockfishFirstMove(benchmark::State& state) {
    if (::access("/usr/games/stockfish", X_OK) != 0) {
        state.SkipWithError("stockfish not installed");
        return;
    }
    for (auto _ : state) {
        TUciChild uci;
        uci.Start({"/usr/games/stockfish"});
        uci.Position("", {});
        TUciLimits limits;
        // The same depth as in BM_ZarkovFirstMove; the two times are comparable only while both
        // agree.
        limits.Depth = 10;
        uci.Go(limits);
        TUciBestMove best;
        // Lines other than the best move are read and dropped. The 30 seconds apply to each line,
        // not to the whole search.
        while (const auto line = uci.ReadLine(std::chrono::seconds(30)))
            if (ParseUciBestMove(*line, best)) break;
        state.PauseTiming();
        uci.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StockfishFirstMove)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// A WinBoard program driven by the adapter beside a plain driver of its own
// (the same lines written straight to its pipe, its output read until the
// move): the time from start to the first move at depth 2, and the time of
// each further move, for fairymax and sjeng. The ratio is the adapter's
// overhead.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include "base/ChildProcess.h"
#include "chess/TLine.h"
#include "engines/TWinboardEngine.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqengines;
using Clock = std::chrono::steady_clock;

struct TProgram {
    const char* path;
};
// The benchmark argument is the index here, so argument 0 runs fairymax and 1 runs sjeng; a
// program added to the table also needs the DenseRange of both registrations widened.
const TProgram kPrograms[] = {{"/usr/games/fairymax"}, {"/usr/games/sjeng"}};
// Moves of the program in one game, the first included, so the reply loops run at most 5 times.
constexpr int kMoves = 6;

// Gathers the engine's moves for the benchmark thread, which sleeps in WaitFor until enough have
// come. Moves are kept for the whole game, so one that arrives before the wait begins is still
// found.
class MoveCounter : public TESearchMonitor {
public:
    void Notify(TESearchInformation& info) override {
        // Other reports, such as thinking, must not count as moves.
        if (!(info.Flags & sfMove)) return;
        std::lock_guard lock(mutex_);
        moves_.push_back(info.Move);
        changed_.notify_all();
    }
    // The count is the total since the monitor was made and starts at 1: WaitFor(3) returns the
    // third move, not three more. After 30 seconds without it the result is NullMove.
    vqchess::TMoveCode WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return moves_.size() >= count; });
        return moves_.size() >= count ? moves_[count - 1] : vqchess::NullMove;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<vqchess::TMoveCode> moves_;
};

// Our reply: the first move of the position found by squares.
bool FirstLegalMove(vqchess::TLine& line, vqchess::TMoveCode& move) {
    // The fixed order gives both benchmarks the same reply in the same position. After 1.e4 the
    // pairs from a1 to a6 fail, then a7a5 is found before a7a6.
    for (char ff = 'a'; ff <= 'h'; ++ff)
        for (char fr = '1'; fr <= '8'; ++fr)
            for (char tf = 'a'; tf <= 'h'; ++tf)
                for (char tr = '1'; tr <= '8'; ++tr) {
                    const char text[] = {ff, fr, tf, tr, 0};
                    if (line.ParseSquarePair(text, move)) return true;
                }
    return false;
}

// The adapter: start, depth 2, a search; then the reply to each move.
void BM_WinboardAdapter(benchmark::State& state) {
    const TProgram& p = kPrograms[state.range(0)];
    // Tested before the loop, so that a machine without the program reports a skipped benchmark.
    if (::access(p.path, X_OK) != 0) {
        state.SkipWithError("program not installed");
        return;
    }
    double first = 0, later = 0;
    for (auto _ : state) {
        vqtesting::TempFolder folder("vq-wbbench");
        // The stream is a temporary, closed at the end of this statement, so the settings are on
        // disk before the engine is created. The section name matches the "P" given to Create.
        std::ofstream(folder / "Engines.ini") << "[P]\r\nParameters=\r\n";
        // Declared before the engine, which is given its address, and so destroyed after it.
        MoveCounter counter;
        // Making the folder is left out of this figure but not out of the iteration time that the
        // library prints; compare the counters.
        const auto start = Clock::now();
        auto engine = TEngine::Create<TWinboardEngine>(p.path, "P", 0, folder.Path());
        engine->AttachMonitor(&counter);
        engine->PostSetDepth(2);
        engine->PostGo();
        vqchess::TLine line;
        vqchess::TMoveCode move = counter.WaitFor(1);
        first += std::chrono::duration<double>(Clock::now() - start).count();
        line.AddRebuiltMove(move);
        const auto moves = Clock::now();
        for (int i = 1; i < kMoves; ++i) {
            vqchess::TMoveCode reply;
            if (!FirstLegalMove(line, reply)) break;
            // The line must hold both sides' moves, or the next FirstLegalMove would search an old
            // position.
            line.AddRebuiltMove(reply);
            engine->PostCommand(cmMove, reply);
            // The opening move is already counted, so reply 1 waits for move 2.
            move = counter.WaitFor(static_cast<std::size_t>(i) + 1);
            if (vqchess::MoveIsNull(move)) break;
            line.AddRebuiltMove(move);
        }
        later += std::chrono::duration<double>(Clock::now() - moves).count() / (kMoves - 1);
        // Shutdown falls outside both timed stretches.
        engine->Stop();
    }
    state.counters["first move ms"] = 1000 * first / static_cast<double>(state.iterations());
    state.counters["per move ms"] = 1000 * later / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WinboardAdapter)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond);

// Reads the program's output until a line starting "move "; its text.
std::string ReadMove(int fd, std::string& pending) {
    for (;;) {
        std::size_t end;
        // Only complete lines are taken. The rest stays in pending for the next read or the next
        // call, so one child needs the same string throughout.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // For "move e2e4\r" the search from 5 stops at 9, which leaves 4 characters. Without a
            // terminator npos makes the length huge, and substr cuts it at the end of the line.
            if (line.rfind("move ", 0) == 0) return line.substr(5, line.find_first_of(" \r", 5) - 5);
        }
        pollfd p{fd, POLLIN, 0};
        // The 30 seconds start anew with each piece of output. A timeout, an error or the end of
        // the output gives an empty text.
        if (::poll(&p, 1, 30000) <= 0) return {};
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        pending.append(buffer, static_cast<std::size_t>(n));
    }
}

void Send(int fd, const std::string& text) {
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
}

// The floor: the same conversation written straight to the pipe.
void BM_WinboardPlain(benchmark::State& state) {
    const TProgram& p = kPrograms[state.range(0)];
    if (::access(p.path, X_OK) != 0) {
        state.SkipWithError("program not installed");
        return;
    }
    double first = 0, later = 0;
    for (auto _ : state) {
        vqtesting::TempFolder folder("vq-wbplain");
        const auto start = Clock::now();
        vqbase::TChildProcess child({.Args = {p.path},
                                     .WorkFolder = folder.Path(),
                                     .PipeStdin = true,
                                     .PipeStdout = true,
                                     .StderrToStdout = true,
                                     .OwnGroup = true});
        // Sent in one write without waiting for answers; "sd 2" sets the same depth as the
        // adapter's PostSetDepth.
        Send(child.StdinPipe(), "xboard\nprotover 2\nnew\npost\neasy\nsd 2\ngo\n");
        std::string pending;
        vqchess::TLine line;
        vqchess::TMoveCode move;
        const std::string text = ReadMove(child.StdoutPipe(), pending);
        first += std::chrono::duration<double>(Clock::now() - start).count();
        // Four characters hold both squares; of "e7e8q" only "e7e8" is parsed.
        if (!line.ParseSquarePair(text.substr(0, 4), move)) break;
        line.AddRebuiltMove(move);
        const auto moves = Clock::now();
        for (int i = 1; i < kMoves; ++i) {
            vqchess::TMoveCode reply;
            if (!FirstLegalMove(line, reply)) break;
            line.AddRebuiltMove(reply);
            Send(child.StdinPipe(), CoordinateMoveText(reply) + "\n");
            const std::string answer = ReadMove(child.StdoutPipe(), pending);
            // An empty answer from ReadMove ends the game here too.
            if (answer.size() < 4 || !line.ParseSquarePair(answer.substr(0, 4), move)) break;
            line.AddRebuiltMove(move);
        }
        later += std::chrono::duration<double>(Clock::now() - moves).count() / (kMoves - 1);
        Send(child.StdinPipe(), "quit\n");
        child.CloseStdin();
        // The child is gone before the folder it works in is destroyed.
        child.KillAndWait();
    }
    state.counters["first move ms"] = 1000 * first / static_cast<double>(state.iterations());
    state.counters["per move ms"] = 1000 * later / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WinboardPlain)->DenseRange(0, 1)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

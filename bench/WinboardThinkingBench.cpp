// WinBoard thinking lines at ply 100: ReportThinking turning 10,000 lines
// into variation reports, and ParseOutput reading the same lines from the
// pipe as a program writes them all at once (a small shell script asked to
// write its file). Both run in the engine thread; the time is taken there.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chess/Squares.h"
#include "chess/TLine.h"
#include "engines/TWinboardEngine.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqengines;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 10000;

// Two square names without a promotion letter, enough because Play leaves promotions out.
std::string Coordinates(vqchess::TMoveCode move) {
    return vqchess::SquareName(vqchess::MoveFromSquare(move)) +
           vqchess::SquareName(vqchess::MoveToSquare(move));
}

// Moves chosen by a fixed sequence of numbers among the legal ones, no
// promotions; plies added to the line and returned as text.
std::vector<std::string> Play(vqchess::TLine& line, int plies, unsigned& seed) {
    std::vector<std::string> texts;
    for (int ply = 0; ply < plies; ++ply) {
        std::vector<vqchess::TMoveCode> moves;
        for (int from = 0; from < 64; ++from)
            for (int to = 0; to < 64; ++to) {
                const std::string f = vqchess::SquareName(vqchess::MakeSquare(from % 8, from / 8));
                const std::string t = vqchess::SquareName(vqchess::MakeSquare(to % 8, to / 8));
                // Judged by ranks alone, whatever the piece, so a rook's a2a1 is skipped as well.
                if ((f[1] == '2' || f[1] == '7') && (t[1] == '1' || t[1] == '8')) continue;
                vqchess::TMoveCode move;
                if (line.ParseSquarePair(f + t, move)) moves.push_back(move);
            }
        // The result is then shorter than asked, which the fixture checks.
        if (moves.empty()) break;
        // Unsigned arithmetic wraps at 2^32, and the low bits of such a sequence repeat soon,
        // hence the shift below. Seed 7 becomes 3429651764, shifted 13397077, which picks index 17
        // of the 20 opening moves. The caller's seed moves on too.
        seed = seed * 1103515245u + 12345u;
        const vqchess::TMoveCode move = moves[(seed >> 8) % moves.size()];
        texts.push_back(Coordinates(move));
        line.AddRebuiltMove(move);
    }
    return texts;
}

// The same game and lines in each run, since the seed is fixed.
struct Fixture {
    std::unique_ptr<vqchess::TLine> game = std::make_unique<vqchess::TLine>();
    std::vector<std::string> lines;  // thinking lines for the game's last position

    Fixture() {
        unsigned seed = 7;
        while (true) {
            game = std::make_unique<vqchess::TLine>();
            // A game that ends early, or leaves the side to move without a move, is dropped. The
            // seed has advanced, so the next try plays other moves.
            if (Play(*game, 100, seed).size() == 100 && game->HasLegalMove(game->SideToMove())) break;
        }
        // Sixteen continuations of 2 to 7 plies, each played on its own copy of the game so that
        // the game itself stays at ply 100.
        for (int i = 0; i < 16; ++i) {
            vqchess::TLine pv;
            pv.AssignGame(*game);
            pv.GoToPly(pv.LastPly(), true);
            unsigned s = seed + static_cast<unsigned>(i);
            const std::vector<std::string> moves = Play(pv, 2 + i % 6, s);
            std::string text;
            for (const std::string& m : moves) text += " " + m;
            // A continuation gives up to 626 lines, and 16 of them would make 10016, so the size
            // test cuts the last one to 610. Depth, score, time and nodes come from k: the first
            // line starts "1 -150 0 17", followed by the moves.
            for (int k = 0; k < kLines / 16 + 1 && static_cast<int>(lines.size()) < kLines; ++k)
                lines.push_back(std::to_string(1 + k % 20) + " " + std::to_string(k % 300 - 150) + " " +
                                std::to_string(k * 3) + " " + std::to_string(k * 1000 + 17) + text);
        }
    }
};

// Counts notifications of whatever kind and drops their content. The count is atomic because the
// engine thread adds to it while the benchmark thread reads it.
class NullMonitor : public TESearchMonitor {
public:
    void Notify(TESearchInformation&) override { ++count; }
    std::atomic<long> count{0};
};

// The adapter over the script; Go runs one measured job in the engine thread.
class BenchWinboard : public TWinboardEngine {
public:
    using TWinboardEngine::TWinboardEngine;
    // Not owned; must be set before the first job that reports, since Go reads the lines through
    // it.
    const Fixture* data = nullptr;
    bool parse = false;

    // The figure of the last finished job, so call it after RunJob returns.
    double CpuSeconds() {
        std::lock_guard lock(mutex_);
        return cpuSeconds_;
    }
    // Measures the thread that calls it, so both readings of a difference must be taken in Go.
    static double ThreadCpuSeconds() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    // Called from the benchmark thread: posts a search, which arrives as Go in the engine thread,
    // and sleeps until Go has stored its times. done_ is cleared before the post, so an earlier
    // job's end cannot satisfy the wait.
    double RunJob(bool parseJob) {
        std::unique_lock lock(mutex_);
        parse = parseJob;
        done_ = false;
        PostGo();
        changed_.wait(lock, [&] { return done_; });
        return seconds_;
    }

protected:
    void Go() override {
        const auto begin = Clock::now();
        const double cpuBegin = ThreadCpuSeconds();
        // A negative value marks the reporting job, which is timed as a whole.
        double parseSeconds = -1, parseCpu = 0;
        if (parse) {
            reported_ = 0;
            parseSeconds = 0;
            // The script answers with the whole file of thinking lines.
            SendLine("dump");
            // Ends the job if lines go missing; the wait in RunJob has no limit of its own.
            const auto until = Clock::now() + std::chrono::seconds(10);
            // Only the passes that find output are timed: the waits for the
            // writer are not ParseOutput's.
            while (reported_ < kLines && Clock::now() < until) {
                if (Available() == 0) {
                    std::this_thread::yield();
                    continue;
                }
                const auto pass = Clock::now();
                const double cpuPass = ThreadCpuSeconds();
                // Lines parsed here come back through the ReportThinking override, which raises
                // reported_ and so ends the loop.
                ParseOutput(0);
                parseSeconds += std::chrono::duration<double>(Clock::now() - pass).count();
                parseCpu += ThreadCpuSeconds() - cpuPass;
            }
        } else {
            // Parsing each line is part of the time of this job too.
            TThinkingLine think;
            for (const std::string& line : data->lines) {
                ParseThinkingLine(line, think);
                ReportThinking(think.Pv, think.Depth, think.Score, think.Time, think.Nodes);
            }
        }
        // Taken only to publish the results; the waiting RunJob wakes once it is released.
        std::lock_guard lock(mutex_);
        seconds_ =
            parseSeconds >= 0 ? parseSeconds : std::chrono::duration<double>(Clock::now() - begin).count();
        cpuSeconds_ = parseSeconds >= 0 ? parseCpu : ThreadCpuSeconds() - cpuBegin;
        done_ = true;
        changed_.notify_all();
    }
    void ReportThinking(const std::string& pv, std::int32_t depth, std::int32_t score, std::int32_t time,
                        std::int32_t nodes) override {
        // Counted before the base class builds the report, so a line counts even if no
        // notification follows.
        ++reported_;
        TWinboardEngine::ReportThinking(pv, depth, score, time, nodes);
    }

private:
    // Guards done_, seconds_ and cpuSeconds_, which pass from the engine thread to the benchmark
    // thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    double seconds_ = 0;
    double cpuSeconds_ = 0;
    int reported_ = 0;
};

void RunThinking(benchmark::State& state, bool parse) {
    // Built at the first call and shared by both benchmarks, outside the measured jobs.
    static const Fixture fixture;
    NullMonitor monitor;
    vqtesting::TempFolder folder("vq-bench-wb");
    {
        // The enclosing block closes this file before the engine starts the script that prints it.
        std::ofstream lines(folder / "lines.txt");
        for (const std::string& line : fixture.lines) lines << line << "\n";
        // The peer echoes the number of a ping, "ping 3" giving "pong 3", prints its first
        // argument's file on "dump" and ignores other commands.
        std::ofstream(folder / "peer.sh") << "while read -r l; do\n"
                                             "  case \"$l\" in\n"
                                             "    ping*) echo \"pong ${l#ping }\";;\n"
                                             "    dump) cat \"$1\";;\n"
                                             "  esac\n"
                                             "done\n";
        // The shell gets the script and then the lines file, which the script sees as $1.
        std::ofstream(folder / "Engines.ini") << "[Bench]\r\nParameters=" << (folder / "peer.sh") << " "
                                              << (folder / "lines.txt") << "\r\nSendCommandInterval=0\r\n";
    }
    auto engine = TEngine::Create<BenchWinboard>("/bin/sh", "Bench", 0, folder.Path());
    engine->data = &fixture;
    // Start-up is over before the first job, so it enters no measured time.
    if (!engine->WaitUntilRunning(std::chrono::seconds(10))) {
        state.SkipWithError("the shell did not start");
        return;
    }
    engine->AttachMonitor(&monitor);
    auto game = std::make_unique<vqchess::TLine>();
    // The engine takes this copy, while the fixture's game stays for the next run. It must stand
    // at ply 100, the position the thinking lines continue from.
    game->AssignGame(*fixture.game);
    game->GoToPly(game->LastPly(), true);
    engine->PostLoad(std::move(game));
    double cpu = 0;
    for (auto _ : state) {
        // The time measured inside Go, without the hand-over between the threads.
        state.SetIterationTime(engine->RunJob(parse));
        cpu += engine->CpuSeconds();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    // The engine thread's own processor time per line, waits for the pipe left out.
    // 1 when every line became a variation report.
    state.counters["reports_per_line"] =
        static_cast<double>(monitor.count) / static_cast<double>(state.iterations() * kLines);
    // For example, 0.02 s over one iteration of 10,000 lines is 2 us a line.
    state.counters["thread_us_per_line"] = cpu * 1e6 / static_cast<double>(state.iterations() * kLines);
    engine->Stop();
}

void BM_WinboardReportThinking(benchmark::State& state) {
    RunThinking(state, false);
}
void BM_WinboardParseOutput(benchmark::State& state) {
    RunThinking(state, true);
}
// Manual time makes the library use the value given to SetIterationTime.
BENCHMARK(BM_WinboardReportThinking)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WinboardParseOutput)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

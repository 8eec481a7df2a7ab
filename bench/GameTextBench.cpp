// Game text: reading and writing whole games (moves, a variation, comments,
// evaluations, NAGs) over a generated file of random legal games. The
// outside PGN tool reads the same file once, timed, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "chess/TNota.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace {

using vqchess::TMoveCode;
using vqchess::TNota;

constexpr int kGames = 2000;
// This is an upper limit; a game stops earlier when it runs out of legal moves.
constexpr int kMaxPlies = 120;

// The texts are made by playing random moves in one reused game object and writing it out. One
// generator serves all the games, and its draws are used in sequence, so adding or removing a
// single draw changes every later move and remark and makes old figures incomparable.
struct Corpus {
    std::vector<std::string> games;  // movetext of each game
    std::size_t bytes = 0;

    Corpus() {
        std::mt19937 rng(20261214);
        TNota g;
        for (int n = 0; n < kGames; ++n) {
            g.Clear();
            for (int ply = 0; ply < kMaxPlies; ++ply) {
                g.GenerateMoves();
                if (g.MoveCount() == 0) break;
                const TMoveCode m = g.Move(static_cast<int>(rng() % static_cast<unsigned>(g.MoveCount())));
                g.AddMove(m, true);
                // Read after AddMove, this index is that of the new move, so the remark below
                // belongs to it.
                const int entry = g.CurrentIndex();
                // Three of the twelve values add something, so about a quarter of the moves carry
                // a comment, a sign or an evaluation.
                switch (rng() % 12) {
                    case 0:
                        g.AppendText(entry, 4, "A short remark on this move");
                        break;
                    case 1:
                        g.AppendText(entry, 2, "!?");
                        break;
                    case 2: {
                        // The length passed below must match these three bytes. Only the first
                        // varies, from 0 to 199.
                        const std::uint8_t eval[] = {static_cast<std::uint8_t>(rng() % 200), 0, 14};
                        g.AppendTextData(entry, 29, 3, eval);
                        break;
                    }
                    default:
                        break;
                }
            }
            games.emplace_back(g.WriteGameText());
            bytes += games.back().size();
        }
    }
};

const Corpus& TheCorpus() {
    // The corpus is built on the first call and then shared. The benchmarks fetch it before their
    // timed loops, so its cost stays out of the results even when the library calls a function
    // again to settle the iteration count.
    static const Corpus c;
    return c;
}

void BM_GameTextRead(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    TNota g;
    for (auto _ : state) {
        for (const std::string& text : c.games) {
            // One object reads all the games, so it is emptied before each text.
            g.Clear();
            if (g.ParseMovesText(text) != 0) state.SkipWithError("read failed");
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(c.games.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GameTextRead)->Unit(benchmark::kMillisecond);

void BM_GameTextWrite(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    std::vector<std::unique_ptr<TNota>> games;
    for (const std::string& text : c.games) {
        games.push_back(std::make_unique<TNota>());
        games.back()->ParseMovesText(text);
        // One write is done untimed, so the loop below measures repeated writes of games that have
        // already been written once.
        games.back()->WriteGameText();
    }
    for (auto _ : state) {
        for (auto& g : games) benchmark::DoNotOptimize(g->WriteGameText().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(c.games.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GameTextWrite)->Unit(benchmark::kMillisecond);

// One move with 64,000 empty alternatives before it.
void BM_GameTextWriteManySiblings(benchmark::State& state) {
    std::string text = "1. e4 e5";
    // Each " ;" adds one empty alternative between 1... e5 and 2. Nf3, making a text of about
    // 128,000 characters. Parsing it happens once, before the timing, so only the walk over the
    // siblings while writing is measured.
    for (int i = 0; i < 64000; ++i) text += " ;";
    text += " 2. Nf3";
    TNota g;
    if (g.ParseMovesText(text) != 0) state.SkipWithError("read failed");
    for (auto _ : state) benchmark::DoNotOptimize(g.WriteGameText().size());
}
BENCHMARK(BM_GameTextWriteManySiblings)->Unit(benchmark::kMillisecond);

// The outside tool reads the same games, with the seven standard tags each,
// from a private folder; one run, wall clock.
void BM_GameTextReadOutsideTool(benchmark::State& state) {
    const char* tool = "/usr/games/pgn-extract";
    // Checked first, so a machine without the tool does not build the corpus for nothing.
    if (!vqtesting::ToolExists(tool)) {
        state.SkipWithError("pgn-extract is not installed");
        return;
    }
    const Corpus& c = TheCorpus();
    const vqtesting::TempFolder dir("vqbench");
    const std::string file = dir / "games.pgn";
    {
        std::ofstream out(file, std::ios::binary);
        for (const std::string& text : c.games)
            out << "[Event \"?\"]\r\n[Site \"?\"]\r\n[Date \"????.??.??\"]\r\n[Round \"?\"]\r\n[White "
                   "\"?\"]\r\n"
                   "[Black \"?\"]\r\n[Result \"*\"]\r\n"
                << text << " *\r\n\r\n";
    }
    for (auto _ : state) {
        // Only the tool's run is timed, which includes starting its process, a cost the in-process
        // reader does not have.
        const auto start = std::chrono::steady_clock::now();
        if (vqtesting::RunTool({tool, "-s", "--allownullmoves", "-o", "/dev/null", file}, "/dev/null") != 0)
            state.SkipWithError("pgn-extract failed");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // These bytes are the movetext alone, without the tags, so the rate uses the same byte count
    // as BM_GameTextRead.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(c.games.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
// UseManualTime makes the library report the durations given to SetIterationTime instead of its
// own clock.
BENCHMARK(BM_GameTextReadOutsideTool)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

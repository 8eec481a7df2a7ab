// Perft through the move list, MakeMove and a restored board block:
// leaves per second of the initial position at depth 6 and of a middle-game
// position full of castling, pins, en passant and promotions at depth 5.
#include "testing/Perft.h"

#include <benchmark/benchmark.h>

namespace {

void Perft(benchmark::State& state, const char* fen, int depth, std::uint64_t expected) {
    vqchess::TRules position;
    position.SetFEN(fen);
    std::uint64_t leaves = 0;
    for (auto _ : state) {
        leaves = vqchess::testing::Perft(position, depth);
        benchmark::DoNotOptimize(leaves);
    }
    if (leaves != expected) state.SkipWithError("wrong leaf count");
    state.counters["leaves/s"] = benchmark::Counter(
        static_cast<double>(leaves) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(Perft, InitialDepth6, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 6, 119060324)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
BENCHMARK_CAPTURE(Perft, MiddleGameDepth5, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
                  5, 193690690)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace

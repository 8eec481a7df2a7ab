// Games with variations: adding moves with their notation and check bits,
// replaying to a ply, and saving and loading the game block.
#include "chess/TAnt.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace vqchess;

// A random legal game of up to n plies (fixed seed).
void RandomGame(TAnt& game, int n) {
    // The fixed seed gives every benchmark in the file the same game, so their figures describe
    // the same moves. The game may stop before n plies when no legal move is left.
    std::mt19937 random(12345);
    for (int ply = 0; ply < n; ++ply) {
        game.GenerateMoves();
        if (game.MoveCount() == 0) break;
        const TMoveCode m = game.Move(static_cast<int>(random() % static_cast<unsigned>(game.MoveCount())));
        game.AddMove(m, true);
    }
}

void BM_AddMoves(benchmark::State& state) {
    TAnt source;
    RandomGame(source, 200);
    std::vector<TMoveCode> moves;
    // The moves are gathered beforehand, so the timed loop generates and chooses none.
    for (int p = 1; p <= source.LastPly(); ++p) moves.emplace_back(source.Entry(p));
    TAnt game;
    for (auto _ : state) {
        // Without this each iteration would add its moves after those of the one before.
        game.Clear();
        for (TMoveCode m : moves) game.AddMove(m, true);
        benchmark::DoNotOptimize(game.LastIndex());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(moves.size()));
}
BENCHMARK(BM_AddMoves);

void BM_ReplayToPly(benchmark::State& state) {
    TAnt game;
    RandomGame(game, 200);
    const int last = game.LastPly();
    int64_t plies = 0;
    for (auto _ : state) {
        // Going back first makes every iteration replay the whole game; otherwise the second would
        // already stand on the last ply.
        game.GoToStart();
        game.GoToPly(last, true);
        plies += last;
    }
    state.SetItemsProcessed(plies);
}
BENCHMARK(BM_ReplayToPly);

void BM_GameBlockRoundTrip(benchmark::State& state) {
    TAnt game;
    RandomGame(game, 200);
    // Entries 1, 4, 7 and so on get a comment, so the block holds text as well as moves.
    for (int e = 1; e < game.LastIndex(); e += 3) game.AppendText(e, 4, "a comment on this move");
    TAnt copy;
    for (auto _ : state) {
        const std::vector<std::uint8_t> block = game.SaveToBlock();
        benchmark::DoNotOptimize(copy.LoadFromBlock(block, 0));
    }
    // One item is a save and a load together.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GameBlockRoundTrip);

}  // namespace

// Merging games: random games that share their openings merged one by one
// into a game with variations, and a game the tree already holds merged
// again (the walk with nothing to add).
#include "chess/TNota.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace vqchess;

// Games of 40 plies; at every ply one of the first two legal moves, so the
// games share their beginnings and part ways at random.
std::vector<std::vector<TMoveCode>> SharingGames(int count) {
    std::mt19937 random(2024);
    std::vector<std::vector<TMoveCode>> games;
    for (int n = 0; n < count; ++n) {
        TRules position;
        position.ResetStart();
        position.RestoreStart();
        std::vector<TMoveCode> moves;
        for (int p = 0; p < 40; ++p) {
            position.GenerateMoves();
            if (position.MoveCount() == 0) break;
            const TMoveCode m = position.Move(
                static_cast<int>(random() % std::min(2u, static_cast<unsigned>(position.MoveCount()))));
            moves.push_back(m);
            position.MakeMove(m);
        }
        games.push_back(moves);
    }
    return games;
}

std::vector<TNota*> MakeGames(const std::vector<std::vector<TMoveCode>>& lines) {
    std::vector<TNota*> games;
    for (const auto& line : lines) {
        auto* game = new TNota;
        for (const TMoveCode m : line) game->AddMove(m, true);
        game->AppendText(game->LastIndex() - 1, kKindComment, "end of the line");
        game->GoToStart();
        games.push_back(game);
    }
    return games;
}

void BM_MergeSharingGames(benchmark::State& state) {
    const std::vector<TNota*> games = MakeGames(SharingGames(static_cast<int>(state.range(0))));
    std::int64_t merged = 0;
    for (auto _ : state) {
        TNota tree;
        for (TNota* game : games) benchmark::DoNotOptimize(tree.MergeGame(*game));
        merged += static_cast<std::int64_t>(games.size());
    }
    state.SetItemsProcessed(merged);
    for (TNota* game : games) delete game;
}
BENCHMARK(BM_MergeSharingGames)->Arg(20)->Arg(100);

void BM_MergeKnownGame(benchmark::State& state) {
    const std::vector<TNota*> games = MakeGames(SharingGames(100));
    TNota tree;
    for (TNota* game : games) tree.MergeGame(*game);
    std::int64_t merged = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.MergeGame(*games[static_cast<std::size_t>(merged % 100)]));
        ++merged;
    }
    state.SetItemsProcessed(merged);
    for (TNota* game : games) delete game;
}
BENCHMARK(BM_MergeKnownGame);

}  // namespace

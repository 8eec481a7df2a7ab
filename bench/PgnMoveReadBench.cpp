// Reading PGN move text into games: GameReadPgn over 10,000 seeded random
// games of 60-120 plies (every tenth opening 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6),
// each a PGN game with its seven tags as written by the game module; the
// work per move is the move text's resolution on the board (SAN to move)
// and the game's growth by one move.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"

namespace {

using namespace vqbench;

constexpr int kGames = 10000;

struct TPgnGames {
    std::vector<std::string> texts;
    std::int64_t plies = 0;
};

const TPgnGames& Games() {
    static const TPgnGames set = [] {
        static const std::vector<TBenchMove> ruy = {{1, 0x14, 0x34}, {1, 0x64, 0x44}, {2, 0x06, 0x25},
                                                    {2, 0x71, 0x52}, {3, 0x05, 0x41}, {1, 0x60, 0x50}};
        std::mt19937 random(3939);
        TPgnGames s;
        for (int i = 0; i < kGames; ++i) {
            const int plies = 60 + static_cast<int>(random() % 61);
            TGameHandle game = RandomGame(random, plies, i % 10 == 0 ? ruy : std::vector<TBenchMove>{});
            const char* text = nullptr;
            std::uint32_t length = 0;
            GameWritePgn(game.get(), &text, &length);
            VQGM_GameData data{};
            GameGetPointers(game.get(), &data);
            s.plies += static_cast<std::int64_t>(data.lastIndex);
            s.texts.push_back("[Event \"Bench\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"" +
                              std::to_string(i + 1) + "\"]\n[White \"" + PlayerName(i % 3000) +
                              "\"]\n[Black \"" + PlayerName((i * 7) % 3000) + "\"]\n[Result \"*\"]\n\n" +
                              std::string(text, length) + " *\n");
        }
        return s;
    }();
    return set;
}

void BM_GameReadPgnRandomGames(benchmark::State& state) {
    const TPgnGames& games = Games();
    TGameHandle game = NewGame();
    int failed = 0;
    for (auto _ : state) {
        for (const std::string& text : games.texts)
            if (!GameReadPgn(game.get(), text.data(), static_cast<std::uint32_t>(text.size()))) ++failed;
    }
    if (failed) state.SkipWithError("a game did not read");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(games.texts.size()));
    state.counters["plies/s"] = benchmark::Counter(static_cast<double>(state.iterations() * games.plies),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GameReadPgnRandomGames)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

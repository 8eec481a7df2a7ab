// Reading a native base of 100,000 and of 200,000 games (White and Black as
// library references into a keyed player library, a date, a result and the
// moves) record by record, by the plain path and through the fast reader,
// once for every field and once for the names and the date only. The games
// are 100,000 seeded random legal games of 40 plies between 2,000 players;
// the larger base holds them twice.
//
// With VQBENCH_FAST_PGN set, the 200,000 games are written there as one PGN
// file first, for the outside peer (bench/peers/native_fast_read_bench.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kGames = 100000;
constexpr int kPlayers = 2000;
constexpr int kPlies = 40;

const std::vector<TBenchGame>& Games() {
    static const std::vector<TBenchGame> games = [] {
        std::vector<TBenchGame> list = MakeGames(25, kGames, kPlayers, kPlies);
        if (const char* out = std::getenv("VQBENCH_FAST_PGN")) {
            std::ofstream pgn(out, std::ios::binary);
            WritePgn(list, pgn, 2);
        }
        return list;
    }();
    return games;
}

// The base of `count` games (the games over and over), made once.
const std::string& Base(int count) {
    static vqtesting::TempFolder folder("vq-bench-fast");
    static std::string names[2];
    std::string& name = names[count > kGames ? 1 : 0];
    if (!name.empty()) return name;
    StartLibrary();
    name = folder / ("F" + std::to_string(count));
    const TDbRecordPattern pattern = GamePattern(true);
    TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
    {
        TDbRecord record(pattern);
        for (int i = 0; i < count; ++i) {
            SetRecord(record, Games()[static_cast<std::size_t>(i % kGames)]);
            base->Write(kWriteAppend, record);
        }
    }
    CloseBase(base);
    return name;
}

// Reads every record of the base; state.range(0) games, range(1) 1 for the
// fast reader, range(2) 1 for every field.
void BM_NativeFastRead(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool fast = state.range(1) != 0;
    const bool everything = state.range(2) != 0;
    const std::string& name = Base(count);
    const TDbRecordPattern pattern = GamePattern(everything);
    std::int64_t check = 0;
    for (auto _ : state) {
        TBaseDriver* base = OpenBase(kNativeBase, name);
        {
            TDbRecord record(pattern);
            if (fast) base->EnableFastAccess(&record);
            for (std::int32_t i = 0; i < base->RecordCount(); ++i) {
                base->Read(i, record);
                check += record.GetField(0).GetInt() + record.GetField(2).GetInt();
                if (everything) {
                    VQGM_GameData data{};
                    GameGetPointers(static_cast<TDbChessField&>(record.GetField(4)).GetGame(), &data);
                    check += data.lastIndex;
                }
            }
            base->DisableFastAccess();
        }
        CloseBase(base);
    }
    benchmark::DoNotOptimize(check);
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel(std::string(fast ? "fast" : "plain") + (everything ? ", all fields" : ", names and date"));
}
BENCHMARK(BM_NativeFastRead)
    ->ArgNames({"games", "fast", "all"})
    ->ArgsProduct({{kGames, 2 * kGames}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

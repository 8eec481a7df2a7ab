// Native bases: writing and reading 100,000 games (White and Black as
// library references into a keyed player library, a date, a result and the
// moves) and writing a keyed library of 100,000 names in random order. The
// games are seeded random legal games of 40 plies between 2,000 players.
//
// With VQBENCH_NATIVE_PGN set, the games are written there as one PGN file
// first, for the outside peer (bench/peers/native_base_bench.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kGames = 100000;
constexpr int kPlayers = 2000;
constexpr int kPlies = 40;
constexpr int kNames = 100000;

const std::vector<TBenchGame>& Games() {
    static const std::vector<TBenchGame> games = [] {
        std::vector<TBenchGame> list = MakeGames(24, kGames, kPlayers, kPlies);
        if (const char* out = std::getenv("VQBENCH_NATIVE_PGN")) {
            std::ofstream pgn(out, std::ios::binary);
            WritePgn(list, pgn);
        }
        return list;
    }();
    return games;
}

void WriteGames(TBaseDriver& base, TDbRecord& record) {
    for (const TBenchGame& g : Games()) {
        SetRecord(record, g);
        base.Write(kWriteAppend, record);
    }
}

// A new base of all the games, closed again.
void MakeBase(const std::string& name) {
    const TDbRecordPattern pattern = GamePattern();
    TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
    {
        TDbRecord record(pattern);
        WriteGames(*base, record);
    }
    CloseBase(base);
}

void BM_NativeWriteGames(benchmark::State& state) {
    StartLibrary();
    Games();
    vqtesting::TempFolder folder;
    int run = 0;
    for (auto _ : state) MakeBase(folder / ("W" + std::to_string(run++)));
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_NativeWriteGames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_NativeReadGames(benchmark::State& state) {
    StartLibrary();
    vqtesting::TempFolder folder;
    const std::string name = folder / "R";
    MakeBase(name);
    const TDbRecordPattern pattern = GamePattern();
    std::int64_t plies = 0;
    for (auto _ : state) {
        TBaseDriver* base = OpenBase(kNativeBase, name);
        {
            TDbRecord record(pattern);
            for (std::int32_t i = 0; i < base->RecordCount(); ++i) {
                base->Read(i, record);
                VQGM_GameData data{};
                GameGetPointers(static_cast<TDbChessField&>(record.GetField(4)).GetGame(), &data);
                plies += data.lastIndex - 1;
            }
        }
        CloseBase(base);
    }
    benchmark::DoNotOptimize(plies);
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_NativeReadGames)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_NativeKeyedLibrary(benchmark::State& state) {
    StartLibrary();
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i) names.push_back(PlayerName(i));
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    const TDbRecordPattern pattern = PlayersPattern();
    vqtesting::TempFolder folder;
    int run = 0;
    for (auto _ : state) {
        TBaseDriver* base = CreateBaseByType(kNativeBase, folder / ("K" + std::to_string(run++)), pattern);
        {
            TDbRecord record(pattern);
            for (const std::string& n : names) {
                record.GetField(0).SetText(TString::Copy(n));
                base->Write(kWriteAppend, record);
            }
        }
        CloseBase(base);
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_NativeKeyedLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

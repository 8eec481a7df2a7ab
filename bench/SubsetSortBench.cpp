// Sorting a subset of 1,000,000 records (White as a reference into a keyed
// library of 2,000 players, Black, a year) by (White, Date) through the disk
// key index, and in the same run the outside reference: `LC_ALL=C sort` of
// the same keys written as hex lines (one per record, the rank of the
// player in its library's key order, then the date).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/SubsetSort.h"
#include "db/records/fields/TDbSubset.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kRecords = 1000000;
constexpr int kPlayers = 2000;

// White, Black and the date, the references stored as bare numbers.
TDbRecordPattern NumberPattern() {
    TDbRecordPattern pattern = GamePattern(false);
    pattern.Item(0).flags |= kFlagRefOnly;
    pattern.Item(1).flags |= kFlagRefOnly;
    return pattern;
}

// The sort's pattern: White and the date.
TDbRecordPattern KeyPattern() {
    const TDbRecordPattern games = GamePattern(false);
    TDbRecordPattern keys;
    keys.Add(games.Item(0));
    keys.Add(games.Item(2));
    return keys;
}

struct TSortFixture {
    vqtesting::TempFolder folder;
    TBaseDriver* base = nullptr;
    std::string keys;

    TSortFixture() {
        StartLibrary();
        const std::string name = folder / "S";
        base = CreateBaseByType(kNativeBase, name, GamePattern(false));
        std::vector<std::string> names;
        for (int i = 0; i < kPlayers; ++i) names.push_back(PlayerName(i));
        std::mt19937 random(31);
        std::shuffle(names.begin(), names.end(), random);
        TBaseDriver* players = base->OpenEmbeddedBase(TString::Copy("Players"));
        {
            const TDbRecordPattern pattern = PlayersPattern();
            TDbRecord record(pattern);
            for (const std::string& n : names) {
                record.GetField(0).SetText(TString::Copy(n));
                players->Write(kWriteAppend, record);
            }
        }
        std::vector<std::uint32_t> ranks;
        BuildRankTable(*players, ranks);
        CloseBase(players);

        // The records, and the keys as hex lines for the outside sort.
        keys = folder / "keys.txt";
        std::ofstream out(keys, std::ios::binary);
        const TDbRecordPattern pattern = NumberPattern();
        TDbRecord record(pattern);
        TDbRecordPattern keyPattern = KeyPattern();
        keyPattern.Item(0).flags |= kFlagRefOnly;
        TDbRecord keyRecord(keyPattern);
        static_cast<TDbLibRefField&>(keyRecord.GetField(0))
            .SetRankTable(ranks.data(), static_cast<std::int32_t>(ranks.size()));
        char line[32];
        for (int i = 0; i < kRecords; ++i) {
            const int white = static_cast<int>(random() % kPlayers);
            const int year = 1900 + static_cast<int>(random() % 120);
            record.GetField(0).SetInt(white);
            record.GetField(1).SetInt(static_cast<int>(random() % kPlayers));
            static_cast<TDbDateField&>(record.GetField(2)).SetYear(year);
            base->Write(kWriteAppend, record);
            auto& ref = static_cast<TDbLibRefField&>(keyRecord.GetField(0));
            ref.SetInt(white);
            static_cast<TDbDateField&>(keyRecord.GetField(1)).SetYear(year);
            std::uint8_t key[16];
            const std::int32_t n = keyRecord.PackKey(key, sizeof key);
            int at = 0;
            for (std::int32_t b = 0; b < n; ++b)
                at += std::snprintf(line + at, sizeof line - at, "%02x", key[b]);
            line[at++] = '\n';
            out.write(line, at);
        }
        base->Update();
    }
    ~TSortFixture() { CloseBase(base); }
};

TSortFixture& Fixture() {
    static TSortFixture fixture;
    return fixture;
}

void BM_SubsetSort1M(benchmark::State& state) {
    TSortFixture& f = Fixture();
    std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(kRecords);
    all->IncludeRange(0, kRecords);
    const TDbRecordPattern keys = KeyPattern();
    std::vector<std::int32_t> order(kRecords);
    for (auto _ : state) {
        if (SortSubsetByKeys(*f.base, order.data(), *all, keys) != 0) state.SkipWithError("not sorted");
        benchmark::DoNotOptimize(order.data());
    }
    all->Close();
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SubsetSort1M)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_SubsetSort1MPeerCSort(benchmark::State& state) {
    TSortFixture& f = Fixture();
    const std::string sorted = f.folder / "sorted.txt";
    const std::string command = "LC_ALL=C sort -o '" + sorted + "' '" + f.keys + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sort failed");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SubsetSort1MPeerCSort)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

// .cbh bases: reading every record with all thirteen fields (the references
// translated through the four lists, the moves through the game module's
// entry 7), the same games read from a native base made of them, and the
// mapping of a list's physical record numbers to visible ones by binary
// search over the hidden records beside a walk over them.
//
// The base is written by tools/testbases/make_cbh_base.py; bench/peers/cbh_base_bench.sh
// makes it from 100,000 random games with 20,000 players and names it in
// VQBENCH_CBH_BASE.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/TCbhBase.h"
#include "db/bases/TCbhLibraryBase.h"
#include "db/records/fields/TDbSubset.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

const char* BaseName(benchmark::State& state) {
    const char* name = std::getenv("VQBENCH_CBH_BASE");
    if (!name)
        state.SkipWithError("VQBENCH_CBH_BASE names no base (bench/peers/cbh_base_bench.sh makes one)");
    return name;
}

// Reads every record of the base with all fields; the plies read.
std::int64_t ReadAll(TBaseDriver& base, const TDbRecordPattern& pattern, std::int32_t moves) {
    TDbRecord record(pattern);
    std::int64_t plies = 0;
    for (std::int32_t i = 0; i < base.RecordCount(); ++i) {
        try {
            base.Read(i, record);
        } catch (const fException& e) {
            throw std::runtime_error("record " + std::to_string(i) + ": " + e.Report());
        }
        VQGM_GameData data{};
        GameGetPointers(static_cast<TDbChessField&>(record.GetField(moves)).GetGame(), &data);
        plies += data.lastIndex - 1;
    }
    return plies;
}

void BM_CbhReadGames(benchmark::State& state) {
    const char* name = BaseName(state);
    if (!name) return;
    StartLibrary();
    RegisterCbhBaseType();
    std::int64_t games = 0, plies = 0;
    for (auto _ : state) {
        TBaseDriver* base = nullptr;
        try {
            base = OpenBase(kCbhBase, name);
        } catch (const fException& e) {
            state.SkipWithError(e.Report().c_str());
            return;
        }
        TDbRecordPattern pattern;
        base->GetRecordPattern(pattern);
        plies += ReadAll(*base, pattern, 12);
        games += base->RecordCount();
        CloseBase(base);
    }
    benchmark::DoNotOptimize(plies);
    state.SetItemsProcessed(games);
}
BENCHMARK(BM_CbhReadGames)->Unit(benchmark::kMillisecond)->Iterations(2);

// The .cbh fields with one key per library (the lists key every field).
TDbRecordPattern NativePattern(TBaseDriver& cbh) {
    TDbRecordPattern pattern;
    cbh.GetRecordPattern(pattern);
    TDbRecordPattern out;
    for (std::int32_t i = 0; i < pattern.Count(); ++i) {
        TFieldDesc desc = pattern.Item(i);
        if (desc.subpattern)
            for (std::int32_t k = 1; k < desc.subpattern->Count(); ++k) desc.subpattern->Item(k).flags = 0;
        out.Add(desc);
    }
    return out;
}

void BM_CbhNativeCopyReadGames(benchmark::State& state) {
    const char* name = BaseName(state);
    if (!name) return;
    StartLibrary();
    RegisterCbhBaseType();
    vqtesting::TempFolder folder;
    const std::string copy = folder / "copy";
    {
        TBaseDriver* base = OpenBase(kCbhBase, name);
        const TDbRecordPattern pattern = NativePattern(*base);
        TBaseDriver* native = CreateBaseByType(kNativeBase, copy, pattern);
        auto all = TDbSubset::CreateTmp(base->RecordCount());
        all->IncludeRange(0, -1);
        base->AppendAnother(all.get(), *native, 0, 0, nullptr);
        CloseBase(native);
        CloseBase(base);
    }
    std::int64_t games = 0, plies = 0;
    for (auto _ : state) {
        TBaseDriver* base = OpenBase(kNativeBase, copy);
        TDbRecordPattern own;
        base->GetRecordPattern(own);
        plies += ReadAll(*base, own, 12);
        games += base->RecordCount();
        CloseBase(base);
    }
    benchmark::DoNotOptimize(plies);
    state.SetItemsProcessed(games);
}
BENCHMARK(BM_CbhNativeCopyReadGames)->Unit(benchmark::kMillisecond)->Iterations(2);

// Every physical record of the Players list mapped to its visible number:
// by binary search (arg 0) or by walking the hidden records (arg 1).
void BM_CbhPhysicalToVisible(benchmark::State& state) {
    const char* name = BaseName(state);
    if (!name) return;
    StartLibrary();
    RegisterCbhBaseType();
    TBaseDriver* base = OpenBase(kCbhBase, name);
    TBaseDriver* players = base->OpenEmbeddedBase(TString::Copy("Players"));
    auto& list = static_cast<TCbhLibraryBase&>(*players);
    const std::int32_t n = list.PhysicalCount();
    std::vector<std::int32_t> hidden;
    for (std::int32_t p = 0; p < n; ++p)
        if (list.PhysicalToVisible(p) < 0) hidden.push_back(p);
    std::int64_t calls = 0, sum = 0;
    for (auto _ : state) {
        for (std::int32_t p = 0; p < n; ++p) {
            if (state.range(0) == 0) {
                sum += list.PhysicalToVisible(p);
            } else {
                std::int32_t before = 0;
                for (const std::int32_t h : hidden) {
                    if (h >= p) {
                        if (h == p) before = -1 - p;
                        break;
                    }
                    ++before;
                }
                sum += before < 0 ? -1 : p - before;
            }
        }
        calls += n;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(calls);
    state.counters["hidden"] = static_cast<double>(hidden.size());
    state.counters["records"] = n;
    CloseBase(players);
    CloseBase(base);
}
BENCHMARK(BM_CbhPhysicalToVisible)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

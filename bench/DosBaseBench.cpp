// The DOS-format base beside the same games in a native base: reading every
// record with all its fields, and a search for a player and a position, on
// the base that VQBENCH_DOS_BASE names (bench/peers/dos_base_bench.sh makes one of
// 100,000 games); and the sorted order of a name list of 1,000 ranges,
// mapped through prefix sums against a walk over the ranges per call. A
// list counts its names in 16 bits, so the list holds 65,000 names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/TDosBase.h"
#include "db/core/DosNameLists.h"
#include "db/records/chess/SquareCodes.h"
#include "db/records/chess/TDbChessFieldCrit.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/record/OpenBases.h"
#include "db/records/record/TBaseDriver.h"
#include "db/records/record/TDbLibRefField.h"
#include "db/records/record/TDbRecord.h"
#include "db/records/search/BaseSearch.h"
#include "testing/ModelBoard.h"
#include "testing/TempFolder.h"

namespace vqdb::bench {
namespace {

using vqbench::StartLibrary;

// The DOS base and its native copy (made once, in a private folder).
struct TDosBench {
    TBaseDriver* dos = nullptr;
    TBaseDriver* native = nullptr;
    std::unique_ptr<vqtesting::TempFolder> folder;
};

TDosBench* Bases() {
    static TDosBench* bases = []() -> TDosBench* {
        const char* path = std::getenv("VQBENCH_DOS_BASE");
        if (!path) return nullptr;
        StartLibrary();
        RegisterDosBaseType();
        auto* b = new TDosBench;
        b->dos = OpenBase(1, path);
        b->folder = std::make_unique<vqtesting::TempFolder>("vq-dos-bench");
        TDbRecordPattern pattern;
        b->dos->GetRecordPattern(pattern);
        b->native = CreateBaseByType(0, *b->folder / "copy", pattern);
        auto all = TDbSubset::CreateTmp(b->dos->RecordCount());
        all->IncludeRange(0, -1);
        b->dos->AppendAnother(all.get(), *b->native, 0, 1, nullptr);
        b->native->Update();
        return b;
    }();
    return bases;
}

TBaseDriver* Pick(benchmark::State& state) {
    TDosBench* b = Bases();
    if (!b) {
        state.SkipWithError("VQBENCH_DOS_BASE names no base (bench/peers/dos_base_bench.sh makes one)");
        return nullptr;
    }
    return state.range(0) ? b->native : b->dos;
}

// Every record with all fields: names through the libraries, the game with
// its comments.
void BM_DosBaseRead(benchmark::State& state) {
    TBaseDriver* base = Pick(state);
    if (!base) return;
    TDbRecordPattern pattern;
    base->GetRecordPattern(pattern);
    TDbRecord record(pattern);
    const std::int32_t n = base->RecordCount();
    for (auto _ : state)
        for (std::int32_t r = 0; r < n; ++r) base->Read(r, record);
    state.counters["games/s"] = benchmark::Counter(
        static_cast<double>(n) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(state.range(0) ? "native" : "DOS");
}
BENCHMARK(BM_DosBaseRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// White is the first game's White player, and 1.e4 was played.
void BM_DosBaseSearch(benchmark::State& state) {
    TBaseDriver* base = Pick(state);
    if (!base) return;
    TDbRecordPattern pattern;
    base->GetRecordPattern(pattern);
    std::string player;
    {
        TDbRecord first(pattern);
        base->Read(0, first);
        player = static_cast<TDbLibRefField&>(first.GetField(0))
                     .LibraryRecord()
                     .GetField(0)
                     .AsText()
                     .ToStdString();
    }
    TDbRecordPattern critPattern;
    for (const char* name : {"~1", "~22"}) {
        TFieldDesc desc;
        desc.type = kCritTypeBit + (name[1] == '1' ? kLibRefField : kChessField);
        desc.name = TString::Copy(name);
        critPattern.Add(desc);
    }
    TDbRecord criteria(critPattern);
    {
        TBaseDriver* library = base->OpenEmbeddedBase(TString::Copy("Players"));
        TDbRecordPattern lp;
        library->GetRecordPattern(lp);
        TDbRecord name(lp);
        auto& subset = static_cast<TDbLibRefFieldCrit&>(criteria.GetField(0)).GetSubsetBody();
        subset.Expand(library->RecordCount());
        for (std::int32_t r = 0; r < library->RecordCount(); ++r) {
            library->Read(r, name);
            if (name.GetField(0).AsText().ToStdString() == player) subset.IncludeRange(r, 1);
        }
        CloseBase(library);
    }
    auto& chess = static_cast<TDbChessFieldCrit&>(criteria.GetField(1));
    const vqtesting::TModelBoard board =
        vqtesting::BoardOfFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    BoardToCodes(board.data(), chess.NormalPos());
    chess.SetRestInfo(1, 0, 0, 0, 3, 0);
    chess.Prepare();
    TDbRecord none{TDbRecordPattern()};
    std::int32_t found = 0;
    for (auto _ : state) {
        auto subset = TDbSubset::CreateTmp(base->RecordCount());
        subset->IncludeRange(0, -1);
        SearchBase(*base, *subset, criteria, none);
        found = subset->CurLength();
    }
    state.counters["games/s"] =
        benchmark::Counter(static_cast<double>(base->RecordCount()) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["found"] = found;
    state.SetLabel(state.range(0) ? "native" : "DOS");
}
BENCHMARK(BM_DosBaseSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// 65,000 names in 1,000 ranges of 65, the ranges in a shuffled order.
constexpr std::int32_t kListNames = 65000;
std::vector<TDosSortedOrder::TRange> Ranges() {
    std::vector<TDosSortedOrder::TRange> ranges;
    for (int i = 0; i < 1000; ++i)
        ranges.emplace_back(static_cast<std::uint16_t>(i * 65), static_cast<std::uint16_t>(i * 65 + 64));
    std::shuffle(ranges.begin(), ranges.end(), std::mt19937(70));
    return ranges;
}

// Arg 0: prefix sums and a binary search; arg 1: the ranges walked per call.
void BM_DosUnsortedFromSorted(benchmark::State& state) {
    const std::vector<TDosSortedOrder::TRange> ranges = Ranges();
    TDosSortedOrder order;
    order.Assign(ranges, kListNames);
    const std::int32_t positions = kListNames;
    std::int64_t sum = 0;
    std::int32_t p = 0;
    for (auto _ : state) {
        p = (p + 7919) % positions;
        if (state.range(0) == 0) {
            sum += order.UnsortedFromSorted(p);
        } else {
            std::int32_t left = p;
            for (const auto& [start, end] : ranges) {
                if (left < end - start + 1) {
                    sum += start + left;
                    break;
                }
                left -= end - start + 1;
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel(state.range(0) ? "walk per call" : "prefix sums");
}
BENCHMARK(BM_DosUnsortedFromSorted)->Arg(0)->Arg(1);

}  // namespace
}  // namespace vqdb::bench

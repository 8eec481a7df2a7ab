// The native base check over 1,000,000 records beside `cat` of the files it
// reads (the I/O floor, in the same run); the repair of 100,000 games beside
// the generic append (flags 2) of the same base, which does the same reads
// and writes through the drivers; and reading 100,000 games through a
// reference base beside reading them directly (the forwarding cost).
// bench/peers/base_check_bench.sh runs them with repeats.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/BaseRepair.h"
#include "db/bases/TBaseChecker.h"
#include "db/bases/TRefBase.h"
#include "db/records/fields/TDbSubset.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

// Times three costs on generated native bases: checking a large base, copying a base by repair or
// by generic append, and reading games directly or through a reference. Two bases back the
// benchmarks, each built by the first benchmark that asks for it and then shared for the rest of
// the process. Each benchmark fetches its base before its timing loop, so construction stays out
// of the figures. The check and cat work from a closed base by name, while the copies and reads
// use a base that stays open.
constexpr int kCheckRecords = 1000000;
constexpr int kGames = 100000;

// A native base of 1,000,000 records: a name, a number and a short game.
struct TCheckBase {
    // Must stay declared before name: members are initialised in declaration order, and name is
    // built from the folder's path.
    vqtesting::TempFolder folder;
    std::string name;

    TCheckBase() : name(folder / "Check") {
        StartLibrary();
        TDbRecordPattern pattern;
        TFieldDesc white;
        white.type = kStringField;
        white.name = TString::Copy("White");
        pattern.Add(white);
        TFieldDesc elo;
        elo.type = kIntField;
        elo.name = TString::Copy("Elo");
        elo.subtype = TString::Copy("2");
        pattern.Add(elo);
        TFieldDesc moves;
        moves.type = kChessField;
        moves.name = TString::Copy("~22");
        pattern.Add(moves);
        TBaseDriver* base = CreateBaseByType(kNativeBase, name, pattern);
        std::mt19937 random(71);
        const TGameHandle game = RandomGame(random, 30);
        VQGM_GameData data{};
        GameGetPointers(game.get(), &data);
        TDbRecord record(pattern);
        // The moves go into the record once. The loop below changes only fields 0 and 1, so all
        // the records carry this same game and building the base stays cheap.
        GameRebuild(static_cast<TDbChessField&>(record.GetField(2)).GetGame(), &data);
        for (int i = 0; i < kCheckRecords; ++i) {
            // Names repeat every 5000 records and numbers every 3000, so record 7000 gets name
            // 2000 and number 1000, and a name and number pair recurs only after 15,000 records.
            record.GetField(0).SetText(TString::Copy(PlayerName(i % 5000)));
            record.GetField(1).SetInt(i % 3000);
            base->Write(kWriteAppend, record);
        }
        // Both users of this base go by its name or its files, so the driver lets go of it here,
        // before either starts.
        CloseBase(base);
    }
};

TCheckBase& CheckBase() {
    static TCheckBase base;
    return base;
}

void BM_BaseCheck(benchmark::State& state) {
    TCheckBase& base = CheckBase();
    const std::string log = base.folder / "Test.log";
    // One subset serves all iterations. After a run it is expected to hold every record, which the
    // length test below the loop relies on.
    std::unique_ptr<TDbSubset> result = TDbSubset::CreateTmp(kCheckRecords);
    bool passed = false;
    for (auto _ : state) {
        TBaseChecker checker;
        passed = checker.Run(base.name, log.c_str(), *result, false);
    }
    // Tests what the last iteration left behind. Since passed starts as false, a run without
    // iterations is reported as an error too.
    if (!passed || result->CurLength() != kCheckRecords) state.SkipWithError("the base did not pass");
    state.SetItemsProcessed(state.iterations() * kCheckRecords);
}
BENCHMARK(BM_BaseCheck)->Unit(benchmark::kMillisecond);

// The floor: the files the check reads, read whole by cat.
void BM_BaseCheckCatFloor(benchmark::State& state) {
    TCheckBase& base = CheckBase();
    std::vector<std::string> args = {"/bin/cat"};
    for (const char* ext : {".rvx", ".axx", ".a01", ".a02"}) args.push_back(base.name + ext);
    // Each iteration starts a new cat process, so the floor includes the cost of launching it.
    for (auto _ : state)
        if (vqtesting::RunTool(args, "/dev/null") != 0) state.SkipWithError("cat failed");
    state.SetItemsProcessed(state.iterations() * kCheckRecords);
}
BENCHMARK(BM_BaseCheckCatFloor)->Unit(benchmark::kMillisecond);

// 100,000 games with player libraries, made once and kept open.
struct TGameSource {
    vqtesting::TempFolder folder;
    TBaseDriver* base = nullptr;
    std::string name;

    TGameSource() : name(folder / "S") {
        StartLibrary();
        // BM_ReadThroughReference calls GameSource() before it opens its reference, so the type is
        // registered by then.
        RegisterRefBaseType();
        const std::vector<TBenchGame> games = MakeGames(71, kGames, 2000, 40);
        const TDbRecordPattern pattern = GamePattern();
        base = CreateBaseByType(kNativeBase, name, pattern);
        TDbRecord record(pattern);
        for (const TBenchGame& g : games) {
            SetRecord(record, g);
            base->Write(kWriteAppend, record);
        }
        // The base is updated rather than closed, because the copy and read benchmarks go on using
        // this driver.
        base->Update();
    }
};

TGameSource& GameSource() {
    static TGameSource source;
    return source;
}

// Copies every game into a new base, by `copy`.
template <class F>
void CopyInto(benchmark::State& state, F&& copy) {
    TGameSource& source = GameSource();
    const TDbRecordPattern pattern = GamePattern();
    int run = 0;
    std::int32_t count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The run number gives each iteration its own destination, D0, D1 and so on. Creating,
        // counting and closing it happen with the timer paused, so only the copy is measured.
        TBaseDriver* destination =
            CreateBaseByType(kNativeBase, source.folder / ("D" + std::to_string(run++)), pattern);
        state.ResumeTiming();
        copy(*source.base, *destination);
        state.PauseTiming();
        // The count has to be taken before CloseBase, after which the driver must not be used.
        count = destination->RecordCount();
        CloseBase(destination);
        state.ResumeTiming();
    }
    if (count != kGames) state.SkipWithError("not every game was copied");
    state.SetItemsProcessed(state.iterations() * kGames);
}

void BM_BaseRepair(benchmark::State& state) {
    CopyInto(state, [](TBaseDriver& from, TBaseDriver& to) { RepairBase(from, to, nullptr, 0, 0); });
}
BENCHMARK(BM_BaseRepair)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BaseRepairAppendGeneric(benchmark::State& state) {
    CopyInto(state, [](TBaseDriver& from, TBaseDriver& to) {
        // The subset is built inside the copy callback, so its small cost is part of the measured
        // time. The range 0 to -1 selects every record.
        std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(from.RecordCount());
        all->IncludeRange(0, -1);
        from.AppendAnother(all.get(), to, 0, 2, nullptr);
    });
}
BENCHMARK(BM_BaseRepairAppendGeneric)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reads every game into a record of the base's pattern.
void ReadAll(benchmark::State& state, TBaseDriver& base) {
    TDbRecordPattern pattern;
    // Taking the pattern from the base itself lets the same loop serve the native driver and the
    // reference.
    base.GetRecordPattern(pattern);
    TDbRecord record(pattern);
    // RecordCount() is asked again before every read, so for a reference that call is part of the
    // measured cost as well.
    for (auto _ : state)
        for (std::int32_t r = 0; r < base.RecordCount(); ++r) base.Read(r, record);
    state.SetItemsProcessed(state.iterations() * base.RecordCount());
}

void BM_ReadDirect(benchmark::State& state) {
    ReadAll(state, *GameSource().base);
}
BENCHMARK(BM_ReadDirect)->Unit(benchmark::kMillisecond);

void BM_ReadThroughReference(benchmark::State& state) {
    TGameSource& source = GameSource();
    const std::string ref = source.folder / "Ref";
    // The reference file has to exist before it is opened by type. It names the base that
    // GameSource() holds open, so both read benchmarks cover the same games.
    WriteRefFile(ref, kNativeBase, CanonicalBaseName(source.name));
    TBaseDriver* reference = OpenBaseByType(kCdRefBase, ref);
    if (!reference) {
        state.SkipWithError("the reference did not open");
        return;
    }
    ReadAll(state, *reference);
    CloseBase(reference);
}
BENCHMARK(BM_ReadThroughReference)->Unit(benchmark::kMillisecond);

}  // namespace

// Client bases over a native base of 100,000 games with 50 stored subsets
// and 4 class subsets: opening the base; reading every record in sorted
// order through TBase::Read against Base_UnsortedFromSorted and Base_Read
// direct; appending 10,000 records through WriteRecord (each append grows
// every stored subset) against Base_Write direct.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BenchClientFields.h"
#include "client/ClientFields.h"
#include "client/DbBinding.h"
#include "client/TBase.h"
#include "client/TDatabaseClient.h"
#include "client/TRecord.h"
#include "client/TVolume.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr std::int32_t kGames = 100000;
constexpr std::int32_t kAppends = 10000;

// The pattern's size, the loop bound and the number of entries in the array must stay the same.
TRecordPattern GamePattern() {
    const TFieldInfo fields[] = {Info(kMeaningWhite, stString),  Info(kMeaningBlack, stString),
                                 Info(kMeaningResult, stResult), Info(kMeaningDate, stDate, "F"),
                                 Info(kMeaningEvent, stString),  Info(kMeaningMoves, stChess)};
    TRecordPattern p(6);
    for (int i = 0; i < 6; ++i) p.SetField(i, fields[i]);
    return p;
}

// Makes a base of `games` records with 50 subsets in the root and the four
// default class subsets, each of every tenth record.
std::string MakeBase(const std::string& name, std::int32_t games) {
    const TRecordPattern pattern = GamePattern();
    const TClientLibraryPattern library = pattern.ToLibraryPattern();
    TDbBase* base = Base_BaseCreate(name.c_str(), library.get(), 0);
    TRecord record(pattern);
    for (std::int32_t i = 0; i < games; ++i) {
        // One record is refilled for each write. 997 and 991 are primes, so a pair of names would
        // recur only after 988,027 records, and the 100,000 games all have different pairs. The
        // date and the moves are left unset.
        record.FieldByMeaning(kMeaningWhite)->SetText("White " + std::to_string(i % 997));
        record.FieldByMeaning(kMeaningBlack)->SetText("Black " + std::to_string(i % 991));
        record.FieldByMeaning(kMeaningEvent)->SetText("Event " + std::to_string(i % 113));
        static_cast<TResultField*>(record.FieldByMeaning(kMeaningResult))->SetValue(1 + i % 3);
        // The number lies far above the count of records, and the write appends; the append
        // benchmark passes the same one.
        Base_Write(base, 0x10000000, record.Handle());
    }
    // The base is closed before its .st0 file is opened as a volume below.
    Base_BaseDestroy(base);
    TVolume volume(name + ".st0", true, true);
    // Creates a subset in the given folder, fills it and destroys the handle at once. For 100,000
    // games it includes records 0, 10, ... 99,990, which makes 10,000 members.
    auto put = [&](const std::string& leaf, std::int32_t folder) {
        TDbSubsetHandle* s = Subset_CreateInAVolume(games, leaf.c_str(), folder, volume.Handle());
        for (std::int32_t r = 0; r < games; r += 10) Subset_Include(s, r);
        Subset_Destroy(s);
    };
    for (int i = 0; i < 50; ++i) put("Subset " + std::to_string(i), 0);
    volume.MakeFolder(kClassesFolder);
    volume.Update();
    // The folder has to be made first; ChangeDir then returns the number by which put() places the
    // class subsets in it.
    const std::int32_t classes = volume.ChangeDir(kClassesFolder);
    for (const char* leaf : {"~-2", "~0", "~1", "~2"}) put(leaf, classes);
    volume.Update();
    return name;
}

// The files of the big base, made once; each benchmark has its own client
// (one lives at a time).
struct TBigBase {
    // MakeBase writes into `folder`, so `folder` must stay declared before `name`: members are
    // initialised in the order of declaration.
    TBigBase() : name(MakeBase(folder / "big", kGames)) {}
    vqtesting::TempFolder folder{"vq-base-bench"};
    std::string name;
};

TBigBase& Big() {
    // Made on the first call. Each benchmark creates its TDatabaseClient before calling Big(), so
    // a client is alive while MakeBase works with TRecord and TVolume.
    static TBigBase big;
    return big;
}

void BM_ClientBaseOpen(benchmark::State& state) {
    TDatabaseClient client;
    TBigBase& big = Big();
    for (auto _ : state) {
        // The base is destroyed at the end of each iteration, so closing it is timed along with
        // opening it.
        TBase base(big.name, 0);
        benchmark::DoNotOptimize(base.ClassSubset(3));
    }
}
BENCHMARK(BM_ClientBaseOpen)->Unit(benchmark::kMillisecond);

void BM_ClientBaseReadSorted(benchmark::State& state) {
    TDatabaseClient client;
    TBase base(Big().name, 0);
    // One record, shaped by the base's own pattern, takes all the reads, so creating records is
    // not measured.
    TRecord record(base.RecordPattern());
    for (auto _ : state)
        for (std::int32_t i = 0; i < kGames; ++i) base.Read(i, record);
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_ClientBaseReadSorted)->Unit(benchmark::kMillisecond);

void BM_ExportReadSorted(benchmark::State& state) {
    TDatabaseClient client;
    TBase base(Big().name, 0);
    TRecord record(base.RecordPattern());
    TDbBase* h = base.Handle();
    // `i` is a place in the sorted order, while Base_Read wants the unsorted number, hence the
    // lookup before each read. The work is that of the sorted benchmark above without TBase::Read
    // around it.
    for (auto _ : state)
        for (std::int32_t i = 0; i < kGames; ++i)
            Base_Read(h, Base_UnsortedFromSorted(h, i), record.Handle());
    state.SetItemsProcessed(state.iterations() * kGames);
}
BENCHMARK(BM_ExportReadSorted)->Unit(benchmark::kMillisecond);

// Appends to a fresh copy of the big base each iteration.
template <bool kClient>
void AppendRecords(benchmark::State& state) {
    TDatabaseClient client;
    TBigBase& big = Big();
    std::int32_t run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The running number gives each iteration a name of its own: copy0, copy1 and so on.
        const std::string name = big.folder / ("copy" + std::to_string(run++));
        // These two files are required: copy_file throws if one is missing.
        for (const char* ext : {".rvx", ".st0"}) {
            std::filesystem::copy_file(big.name + ext, name + ext);
        }
        // Copies the base's remaining files, whatever their extensions. The copies land in the
        // folder being listed, but their stem is not "big", so none is copied again.
        for (const auto& e : std::filesystem::directory_iterator(big.folder.Path()))
            if (e.path().stem() == "big" && e.path().extension() != ".rvx" && e.path().extension() != ".st0")
                std::filesystem::copy_file(e.path(), name + e.path().extension().string());
        // Held by pointer so that the base can be closed before its files are removed.
        auto base = std::make_unique<TBase>(name, 0);
        TRecord record(base->RecordPattern());
        record.FieldByMeaning(kMeaningWhite)->SetText("Appended");
        state.ResumeTiming();
        for (std::int32_t i = 0; i < kAppends; ++i) {
            // Chosen at compile time, so the timed loop carries no test for the variant.
            if constexpr (kClient) {
                // The flag is set again before each write, so that each goes in with a changed
                // field. Length() grows with every append, which keeps the index at the end of the
                // base.
                record.FieldByMeaning(kMeaningWhite)->SetChanged(true);
                base->WriteRecord(base->Length(), record);
            } else {
                Base_Write(base->Handle(), 0x10000000, record.Handle());
            }
        }
        // Closing the base and removing the copy are left out of the time.
        state.PauseTiming();
        base.reset();
        // Takes the part after the last slash, such as "copy0", and compares it with the stem, so
        // the files of this copy go whatever their extension.
        for (const auto& e : std::filesystem::directory_iterator(big.folder.Path()))
            if (e.path().stem() == name.substr(name.rfind('/') + 1)) std::filesystem::remove(e.path());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}

void BM_ClientBaseAppend(benchmark::State& state) {
    AppendRecords<true>(state);
}
// A single iteration, as each one needs a full copy of the base and already makes 10,000 appends.
BENCHMARK(BM_ClientBaseAppend)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportAppend(benchmark::State& state) {
    AppendRecords<false>(state);
}
BENCHMARK(BM_ExportAppend)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

// Compressing the libraries of a base of 100,000 games (White and Black into
// a keyed library of 20,000 players, Site into a library of 2,000 places; the
// games use about half of each): through stored bytes when the base allows
// it, and record by record. Each run compresses a fresh copy of the base.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/LibraryMaintenance.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kGames = 100000;
constexpr int kPlayers = 20000;
constexpr int kSites = 2000;

// The single text field is the name of the place; FillLibrary writes it as field 0.
TDbRecordPattern SitesPattern() {
    TDbRecordPattern sites;
    TFieldDesc name;
    name.type = kStringField;
    name.name = TString::Copy("~4");
    sites.Add(name);
    return sites;
}

// White, Black, the date and the site; `numbers` stores the references as
// bare numbers.
TDbRecordPattern CompressPattern(bool numbers) {
    // The site is added after the fields of GamePattern and is addressed as field 3. Fields 0, 1
    // and 3 are the library references that can be flagged as bare numbers; field 2 is the date.
    TDbRecordPattern pattern = GamePattern(false);
    TFieldDesc site;
    site.type = kLibRefField;
    site.name = TString::Copy("~5");
    site.subtype = TString::Copy("Sites");
    site.subpattern = std::make_unique<TDbRecordPattern>(SitesPattern());
    pattern.Add(site);
    if (numbers)
        for (const std::int32_t i : {0, 1, 3}) pattern.Item(i).flags |= kFlagRefOnly;
    return pattern;
}

// Records are appended in the order of i, so the record count equals count and the names follow
// the numbering, from "Player 00000, X" upwards. The inner block ends the record's life before the
// library is closed.
void FillLibrary(TBaseDriver& base, const char* library, const TDbRecordPattern& pattern, int count,
                 const char* format) {
    TBaseDriver* lib = base.OpenEmbeddedBase(TString::Copy(library));
    {
        TDbRecord record(pattern);
        char text[32];
        for (int i = 0; i < count; ++i) {
            std::snprintf(text, sizeof text, format, i);
            record.GetField(0).SetText(TString::Copy(text));
            lib->Write(kWriteAppend, record);
        }
    }
    CloseBase(lib);
}

// The base to compress: its files made once, copied for every run.
const std::string& Original(const vqtesting::TempFolder& folder) {
    // The lambda runs once per process, so the folder of the first call decides the path and later
    // arguments are ignored. That folder has to last as long as this name, which is why Compress
    // keeps it in a static.
    static const std::string name = [&] {
        StartLibrary();
        const std::string n = folder / "Original";
        TBaseDriver* base = CreateBaseByType(kNativeBase, n, CompressPattern(false));
        FillLibrary(*base, "Players", PlayersPattern(), kPlayers, "Player %05d, X");
        FillLibrary(*base, "Sites", SitesPattern(), kSites, "Site %04d");
        // The base is created with the plain pattern, but the games are written through one with
        // bare references, so SetInt stores a library number directly. Both libraries are filled
        // first, so the numbers refer to existing entries.
        const TDbRecordPattern pattern = CompressPattern(true);
        TDbRecord record(pattern);
        std::mt19937 random(32);
        for (int i = 0; i < kGames; ++i) {
            // Even players and sites only.
            record.GetField(0).SetInt(static_cast<int>(random() % (kPlayers / 2)) * 2);
            record.GetField(1).SetInt(static_cast<int>(random() % (kPlayers / 2)) * 2);
            static_cast<TDbDateField&>(record.GetField(2)).SetYear(1950 + static_cast<int>(random() % 70));
            record.GetField(3).SetInt(static_cast<int>(random() % (kSites / 2)) * 2);
            base->Write(kWriteAppend, record);
        }
        CloseBase(base);
        return n;
    }();
    return name;
}

// Copies every file of the base by swapping the stem and keeping the rest: for a copy named C0,
// "Original.x" becomes "C0.x". The dot in the prefix test keeps out files whose names merely begin
// with the same letters.
std::string CopyOf(const std::string& original, const std::string& copy) {
    namespace fs = std::filesystem;
    const fs::path from(original);
    for (const auto& entry : fs::directory_iterator(from.parent_path())) {
        const std::string leaf = entry.path().filename().string();
        const std::string stem = from.filename().string();
        if (leaf.rfind(stem + ".", 0) != 0) continue;
        fs::copy_file(entry.path(), copy + leaf.substr(stem.size()), fs::copy_options::overwrite_existing);
    }
    return copy;
}

void Compress(benchmark::State& state, bool inPlace) {
    vqtesting::TempFolder scratch;
    static vqtesting::TempFolder folder;
    const std::string& original = Original(folder);
    int run = 0;
    for (auto _ : state) {
        // Copying and opening are untimed. Each run needs its own copy, because a base that is
        // already compressed would have nothing left to remove.
        state.PauseTiming();
        const std::string name = CopyOf(original, scratch / ("C" + std::to_string(run++)));
        TBaseDriver* base = OpenBase(kNativeBase, name);
        state.ResumeTiming();
        const TString temp = CompressLibraries(*base, inPlace);
        state.PauseTiming();
        TBaseDriver* players = base->OpenEmbeddedBase(TString::Copy("Players"));
        // Only even players are referenced, 0 to 19998, so 10,000 must remain. With 200,000 random
        // references practically every one of them is used at least once.
        if (players->RecordCount() != kPlayers / 2) state.SkipWithError("wrong library");
        CloseBase(players);
        CloseBase(base);
        // CompressLibraries returns the name of a temporary base, whose files are erased here,
        // outside the timing.
        EraseBaseFiles(kNativeBase, temp.View());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGames);
}

void BM_LibraryCompressInPlace(benchmark::State& state) {
    Compress(state, true);
}
// Wall-clock time is used so that waiting for the disk counts, and the two fixed iterations limit
// the number of untimed copies.
BENCHMARK(BM_LibraryCompressInPlace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_LibraryCompressRecordByRecord(benchmark::State& state) {
    Compress(state, false);
}
BENCHMARK(BM_LibraryCompressRecordByRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

// The update and the close of a native base that needs no recovery: a keyed
// base of 50,000 games (players as references into a keyed library, a
// deleted game) gets 500 games appended and one deleted, then its Update,
// or its close, is timed; and an unchanged base is opened and closed. Each
// run works on a fresh copy of the base.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "BenchNativeGames.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kGames = 50000;
constexpr int kAppended = 500;
constexpr int kPlayers = 5000;

// White and Black as bare numbers into the player library (`numbers`), the
// event (the key) and the date.
TDbRecordPattern KeyedPattern(bool numbers) {
    TDbRecordPattern pattern;
    AddPlayerFields(pattern);
    // With the flag the two player fields take record numbers instead of names, which is what
    // SetGame stores in them. The base itself is created without it.
    if (numbers)
        for (const std::int32_t i : {0, 1}) pattern.Item(i).flags |= kFlagRefOnly;
    TFieldDesc event;
    event.type = kStringField;
    event.name = TString::Copy("Event");
    event.flags = kFlagKey;
    pattern.Add(event);
    TFieldDesc date;
    date.type = kDateField;
    date.name = TString::Copy("Date");
    date.subtype = TString::Copy("Y");
    pattern.Add(date);
    return pattern;
}

// Needs a record of KeyedPattern(true), as the fields are addressed by position. The draws come in
// a fixed order, so a given seed yields the same games each time; reordering them changes the
// data.
void SetGame(TDbRecord& record, std::mt19937& random) {
    char event[32];
    std::snprintf(event, sizeof event, "Event %08u", static_cast<unsigned>(random()));
    record.GetField(0).SetInt(static_cast<int>(random() % kPlayers));
    record.GetField(1).SetInt(static_cast<int>(random() % kPlayers));
    record.GetField(2).SetText(TString::Copy(event));
    static_cast<TDbDateField&>(record.GetField(3)).SetYear(1950 + static_cast<int>(random() % 70));
}

// The base is built on the first call only, and later calls ignore their argument. The folder must
// therefore last as long as the program, which is why Run keeps it static.
const std::string& Original(const vqtesting::TempFolder& folder) {
    static const std::string name = [&] {
        StartLibrary();
        const std::string n = folder / "Original";
        TBaseDriver* base = CreateBaseByType(kNativeBase, n, KeyedPattern(false));
        {
            // The players come first because the games refer to them by number, 0 to 4999, and
            // carry no names that could add a missing one.
            TBaseDriver* players = base->OpenEmbeddedBase(TString::Copy("Players"));
            TDbRecordPattern p;
            TDbRecord player(players->GetRecordPattern(p));
            for (int i = 0; i < kPlayers; ++i) {
                player.GetField(0).SetText(TString::Copy(PlayerName(i)));
                players->Write(kWriteAppend, player);
            }
            CloseBase(players);
        }
        const TDbRecordPattern pattern = KeyedPattern(true);
        TDbRecord record(pattern);
        // Run seeds with 58 instead, so the games it appends are a different sequence from the
        // stored ones.
        std::mt19937 random(57);
        for (int i = 0; i < kGames; ++i) {
            SetGame(record, random);
            base->Write(kWriteAppend, record);
        }
        base->ToggleDelete(7, 1);
        CloseBase(base);
        return n;
    }();
    return name;
}

// Copies each file named after the base plus a dot and swaps the stem: with copy ending in U0,
// Original.x becomes U0.x. The original must be closed by then, and the copy must go to another
// folder, as this one is being listed.
std::string CopyOf(const std::string& original, const std::string& copy) {
    namespace fs = std::filesystem;
    const fs::path from(original);
    for (const auto& entry : fs::directory_iterator(from.parent_path())) {
        const std::string leaf = entry.path().filename().string();
        const std::string stem = from.filename().string();
        // The dot in the prefix keeps out files of a base whose name merely begins with the same
        // letters.
        if (leaf.rfind(stem + ".", 0) != 0) continue;
        fs::copy_file(entry.path(), copy + leaf.substr(stem.size()), fs::copy_options::overwrite_existing);
    }
    return copy;
}

enum class TTimed { Update, Close, OpenClose };

// Pauses and resumes must alternate on each of the three paths, and every round has to end with
// the clock running. Update is timed from after the deletion to the end of Update, Close covers
// only CloseBase, and OpenClose covers OpenBase and CloseBase together.
void Run(benchmark::State& state, TTimed timed) {
    vqtesting::TempFolder scratch;
    static vqtesting::TempFolder folder;
    const std::string& original = Original(folder);
    const TDbRecordPattern pattern = KeyedPattern(true);
    std::mt19937 random(58);
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new name and a fresh copy each round, so no round sees the games appended by the one
        // before.
        const std::string name = CopyOf(original, scratch / ("U" + std::to_string(run++)));
        if (timed == TTimed::OpenClose) state.ResumeTiming();
        TBaseDriver* base = OpenBase(kNativeBase, name);
        if (timed != TTimed::OpenClose) {
            TDbRecord record(pattern);
            for (int i = 0; i < kAppended; ++i) {
                SetGame(record, random);
                base->Write(kWriteAppend, record);
            }
            base->ToggleDelete(11, 1);
            state.ResumeTiming();
            if (timed == TTimed::Update) {
                base->Update();
                state.PauseTiming();
            }
        }
        CloseBase(base);
        // For Update the clock already stopped before the close.
        if (timed != TTimed::Update) state.PauseTiming();
        // Erased off the clock, so the copies don't pile up in the scratch folder.
        EraseBaseFiles(kNativeBase, name);
        state.ResumeTiming();
    }
}

void BM_NativeUpdateAfterAppend(benchmark::State& state) {
    Run(state, TTimed::Update);
}
// Real time counts the waits for the disk, which processor time would leave out. The fixed ten
// rounds also bound the untimed copying.
BENCHMARK(BM_NativeUpdateAfterAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_NativeCloseAfterAppend(benchmark::State& state) {
    Run(state, TTimed::Close);
}
BENCHMARK(BM_NativeCloseAfterAppend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_NativeOpenCloseUnchanged(benchmark::State& state) {
    Run(state, TTimed::OpenClose);
}
BENCHMARK(BM_NativeOpenCloseUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

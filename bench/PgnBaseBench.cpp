// PGN bases: opening (indexing) a PGN file of about 50 MB of seeded random
// legal games, reading every record, and rewriting a game in the middle. The
// games have the seven-tag roster, two ratings and 60-120 plies.
//
// With VQBENCH_PGN_FILE set, the file is written there and kept, for the
// outside peers (bench/peers/pgn_base_bench.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "BenchNativeGames.h"
#include "db/bases/TPgnBase.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

// Measures TPgnBase on one generated file that all the benchmarks share. BenchFile makes it at the
// first call, appending random games until at least 50 * 1,048,576 = 52,428,800 bytes are reached,
// and writes it to a temporary folder. Opening is timed on a new base in each iteration, while
// reading and rewriting use one opened before the loop, with a record shaped by that base's own
// pattern.
constexpr std::size_t kTargetBytes = 50u << 20;

void AppendRandomGame(std::mt19937& random, std::string& out) {
    // The remainder lies between 0 and 60, which gives 60 to 120 plies.
    const int plies = 60 + static_cast<int>(random() % 61);
    TGameHandle game = RandomGame(random, plies);
    static const char* results[] = {"1-0", "0-1", "1/2-1/2", "*"};
    const char* result = results[random() % 4];
    char tags[512];
    // Days stop at 28, so the date is valid in each month. The numbers have at most four digits,
    // which keeps the tags well within the buffer.
    std::snprintf(tags, sizeof tags,
                  "[Event \"Bench %u\"]\n[Site \"Site %u\"]\n[Date \"%u.%02u.%02u\"]\n[Round \"%u\"]\n"
                  "[White \"Player %04u, X\"]\n[Black \"Player %04u, Y\"]\n[Result \"%s\"]\n"
                  "[WhiteElo \"%u\"]\n[BlackElo \"%u\"]",
                  static_cast<unsigned>(random() % 1000), static_cast<unsigned>(random() % 100),
                  1950 + static_cast<unsigned>(random() % 70), 1 + static_cast<unsigned>(random() % 12),
                  1 + static_cast<unsigned>(random() % 28), 1 + static_cast<unsigned>(random() % 11),
                  static_cast<unsigned>(random() % 2000), static_cast<unsigned>(random() % 2000), result,
                  2000 + static_cast<unsigned>(random() % 800), 2000 + static_cast<unsigned>(random() % 800));
    const char* text = nullptr;
    std::uint32_t length = 0;
    GameWritePgn(game.get(), &text, &length);
    out += tags;
    // Goes by the returned length, not by a terminator, and drops each '\r' so that the moves end
    // their lines with '\n' alone, as the tags do.
    for (std::uint32_t i = 0; i < length; ++i)
        if (text[i] != '\r') out += text[i];
    // PGN closes the moves with the result, which has to agree with the Result tag; the blank line
    // then separates the games.
    out += ' ';
    out += result;
    out += "\n\n";
}

struct TBenchFile {
    vqtesting::TempFolder folder;
    // The path without its extension: the writer adds ".pgn", while TPgnBase is given the bare
    // name.
    std::string name;
    std::int64_t bytes = 0;
};

const TBenchFile& BenchFile() {
    // Runs once, at the first call. The object is not deleted, so the returned reference holds
    // until the process ends.
    static const TBenchFile* file = [] {
        InitBitCountTables();
        BuildMoveByteInverse();
        auto* f = new TBenchFile;
        f->name = f->folder / "games";
        std::mt19937 random(26);
        std::string text;
        // The extra 4,096 bytes leave room for the game that crosses the target, so the long text
        // need not be moved as it grows.
        text.reserve(kTargetBytes + 4096);
        while (text.size() < kTargetBytes) AppendRandomGame(random, text);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a benchmark opens it.
        std::ofstream(f->name + ".pgn", std::ios::binary) << text;
        f->bytes = static_cast<std::int64_t>(text.size());
        if (const char* out = std::getenv("VQBENCH_PGN_FILE")) std::ofstream(out, std::ios::binary) << text;
        return f;
    }();
    return *file;
}

void BM_PgnOpen(benchmark::State& state) {
    const TBenchFile& file = BenchFile();
    std::int64_t games = 0;
    for (auto _ : state) {
        // Destroyed at the end of each pass, so every pass opens the file anew; closing it is
        // timed too.
        TPgnBase base(TString::Copy(file.name));
        games = base.RecordCount();
        benchmark::DoNotOptimize(games);
    }
    state.SetBytesProcessed(state.iterations() * file.bytes);
    state.SetItemsProcessed(state.iterations() * games);
    state.counters["games"] = static_cast<double>(games);
}
BENCHMARK(BM_PgnOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PgnReadEveryRecord(benchmark::State& state) {
    const TBenchFile& file = BenchFile();
    TPgnBase base(TString::Copy(file.name));
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    TDbRecord record(pattern);
    for (auto _ : state)
        for (std::int32_t g = 0; g < base.RecordCount(); ++g) base.Read(g, record);
    state.SetBytesProcessed(state.iterations() * file.bytes);
    state.SetItemsProcessed(state.iterations() * base.RecordCount());
}
BENCHMARK(BM_PgnReadEveryRecord)->Unit(benchmark::kMillisecond)->Iterations(1);

// A game in the middle rewritten: one copy of the file and a rename.
void BM_PgnRewriteMiddle(benchmark::State& state) {
    const TBenchFile& file = BenchFile();
    TPgnBase base(TString::Copy(file.name));
    TDbRecordPattern pattern;
    base.GetRecordPattern(pattern);
    TDbRecord record(pattern);
    const std::int32_t middle = base.RecordCount() / 2;
    // Read before the loop, so only the writing is timed and each pass writes the same game back
    // to its own place.
    base.Read(middle, record);
    for (auto _ : state) base.Write(middle, record);
    state.SetBytesProcessed(state.iterations() * file.bytes);
}
BENCHMARK(BM_PgnRewriteMiddle)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

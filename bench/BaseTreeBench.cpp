// Building a base's own tree from 100,000 random games of 60-120 plies
// (VQBENCH_TREE_GAMES for another number): from a native base (its fast
// reader) and from the same PGN file as a PGN base (whole records); in the
// same run the import of that PGN into a native base (the append of
// Base_AppendAnother), `LC_ALL=C sort` of the 100,000 main lines as text,
// and a plain walk of the whole tree through the tree stream (bytes/s and
// nodes/s). bench/peers/base_tree_bench.sh runs them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/TPgnBase.h"
#include "db/core/TDiskFile.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TTreeStream.h"
#include "testing/RunTool.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

// Generates one set of random games and times several ways of processing it: building a tree from
// a native or a PGN base, importing the PGN, sorting the games as text lines, and walking a
// finished tree. The shared source writes the PGN and the line file in one pass, then opens the
// first as a base and imports it into a native one, so all benchmarks see the same games. It is
// built on first use, before any timing loop. The walk needs a tree in the native base and builds
// one if the check does not find it.
int GameCount() {
    const char* n = std::getenv("VQBENCH_TREE_GAMES");
    // atoi gives 0 for text that does not start with a number, so "abc", "0" and "-5" all fall
    // back to 100000, while "500" gives 500 games.
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

// Field 0 holds the moves and field 1 the result. Both the shared native base and the import
// destinations use this pattern, so the timed import does the same work as the one in the
// constructor.
TDbRecordPattern TreePattern() {
    TDbRecordPattern pattern;
    TFieldDesc d;
    d.type = kChessField;
    d.name = PackMeaningName(22, TString());
    pattern.Add(d);
    TFieldDesc r;
    r.type = kResultField;
    r.name = PackMeaningName(14, TString());
    pattern.Add(r);
    return pattern;
}

struct TTreeSource {
    vqtesting::TempFolder folder;
    int games = GameCount();
    std::string pgnName, linesName;
    TBaseDriver* pgn = nullptr;
    TBaseDriver* native = nullptr;

    TTreeSource() {
        StartLibrary();
        // Has to come before the PGN base is opened by its type further down.
        RegisterPgnBaseType();
        // The fixed seed makes every run with the same game count produce the same games.
        std::mt19937 random(60);
        pgnName = folder / "G";
        linesName = folder / "lines.txt";
        std::ofstream pgnFile(pgnName + ".pgn", std::ios::binary);
        std::ofstream lines(linesName, std::ios::binary);
        static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
        for (int i = 0; i < games; ++i) {
            // The remainder is 0 to 60, so a draw of 121 leaves 60 and gives the longest game, 120
            // plies.
            const TGameHandle game = RandomGame(random, 60 + static_cast<int>(random() % 61));
            const char* text = nullptr;
            std::uint32_t length = 0;
            GameWritePgn(game.get(), &text, &length);
            std::string moves(text, length);
            const int result = static_cast<int>(random() % 4);
            pgnFile << "[Event \"?\"]\n[Result \"" << results[result] << "\"]\n\n"
                    << moves << " " << results[result] << "\n\n";
            // Sort works line by line, so a game must fill exactly one line. The breaks are
            // replaced only after the PGN text has been written with them intact.
            for (char& c : moves)
                if (c == '\n' || c == '\r') c = ' ';
            lines << moves << "\n";
        }
        // Closing flushes the buffered text. Without it the PGN base opened next could miss the
        // last games.
        pgnFile.close();
        lines.close();
        pgn = OpenBaseByType(kPgnBase, pgnName);
        native = CreateBaseByType(kNativeBase, folder / "N", TreePattern());
        Import(*native);
    }
    // The bases are closed in the destructor body, which runs before the folder member is
    // destroyed, so no driver still has files open there when the folder goes.
    ~TTreeSource() {
        CloseBase(native);
        CloseBase(pgn);
    }
    // Called by the constructor and by the timed import, whose figure therefore includes building
    // the subset and the final Update(). It reads from pgn, which must already be open.
    void Import(TBaseDriver& destination) {
        std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(pgn->RecordCount());
        all->IncludeRange(0, -1);
        pgn->AppendAnother(all.get(), destination, 0, 0, nullptr);
        destination.Update();
    }
};

TTreeSource& Source() {
    static TTreeSource source;
    return source;
}

void BuildTree(benchmark::State& state, TBaseDriver& base) {
    // A result of 1 means the tree was built. Later iterations build again over a base that
    // already has one.
    for (auto _ : state)
        if (BuildBaseTree(base) != 1) state.SkipWithError("no tree");
    state.SetItemsProcessed(state.iterations() * Source().games);
}

void BM_BaseTreeBuildNative(benchmark::State& state) {
    BuildTree(state, *Source().native);
}
BENCHMARK(BM_BaseTreeBuildNative)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BaseTreeBuildPgn(benchmark::State& state) {
    BuildTree(state, *Source().pgn);
}
BENCHMARK(BM_BaseTreeBuildPgn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BaseTreeImportPgn(benchmark::State& state) {
    TTreeSource& source = Source();
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every iteration imports into a new, empty base, I0, I1 and so on. Creating and closing
        // it are left out of the time.
        TBaseDriver* destination =
            CreateBaseByType(kNativeBase, source.folder / ("I" + std::to_string(run++)), TreePattern());
        state.ResumeTiming();
        source.Import(*destination);
        state.PauseTiming();
        CloseBase(destination);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * source.games);
}
BENCHMARK(BM_BaseTreeImportPgn)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BaseTreePeerSortLines(benchmark::State& state) {
    TTreeSource& source = Source();
    for (auto _ : state) {
        // Going through env sets LC_ALL=C for the child alone, which makes sort compare plain
        // bytes instead of using locale rules.
        const int rc = vqtesting::RunTool(
            {"/usr/bin/env", "LC_ALL=C", "sort", "-o", source.folder / "sorted.txt", source.linesName},
            source.folder / "sort.log");
        if (rc != 0) state.SkipWithError("sort failed");
    }
    state.SetItemsProcessed(state.iterations() * source.games);
}
BENCHMARK(BM_BaseTreePeerSortLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BaseTreeStreamWalk(benchmark::State& state) {
    TTreeSource& source = Source();
    // Covers the case where this benchmark is run alone, with no earlier build to leave a tree.
    if (CheckBaseTree(*source.native) != 1) BuildBaseTree(*source.native);
    std::unique_ptr<TArrayFile> data(OpenBaseTreeData(*source.native));
    std::unique_ptr<TArrayFile> list(OpenBaseTreeIndex(*source.native));
    // Counts over all iterations, because kIsRate divides by the time of the whole run: five walks
    // of 1000 nodes must give 5000. The call that returns kEnd is not counted.
    std::int64_t nodes = 0;
    for (auto _ : state) {
        TTreeStream stream;
        stream.Open(*data, list->Count());
        stream.Rewind();
        std::uint8_t m[3];
        while (!(stream.NextMove(m) & TTreeStream::kEnd)) ++nodes;
    }
    state.SetBytesProcessed(state.iterations() * data->Count());
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BaseTreeStreamWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Building a base's direct tree to ply 20 from 100,000 random games of
// 60-120 plies in a native base with its tree (VQBENCH_DTREE_GAMES for
// another number): plain, with single lines cut, and with game lines.
// Counters: seconds, peak resident memory above the sample (MB), positions
// and (position, move) pairs read back. With VQBENCH_DTREE_PGN set the games
// are also written there as PGN, for polyglot (bench/peers/direct_tree_bench.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "BenchNativeGames.h"
#include "BenchTreeCount.h"
#include "db/bases/TPgnBase.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TDirectTreeBuilder.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;
using Clock = std::chrono::steady_clock;

// A value that is not a number makes atoi return 0, and like a negative one it falls back to
// 100,000.
int GameCount() {
    const char* n = std::getenv("VQBENCH_DTREE_GAMES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

// The field is given with its colon, and strtod skips the blanks after it. The kernel reports kB,
// so "VmRSS: 204800 kB" gives 200. A field that is not found gives 0.
double StatusMB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::strtod(line.c_str() + std::strlen(field), nullptr) / 1024.0;
    return 0;
}

// Holds the games shared by the three runs. The folder is the first member and so is destroyed
// last, after the destructor has closed the base that lies in it.
struct TDirectSource {
    vqtesting::TempFolder folder;
    int games = GameCount();
    TBaseDriver* native = nullptr;

    TDirectSource() {
        StartLibrary();
        RegisterPgnBaseType();
        // The fixed seed makes the same games in every run with the same count.
        std::mt19937 random(65);
        const std::string pgnName = folder / "G";
        {
            // The block around this stream closes it, so the file is complete before it is copied
            // or opened as a base below.
            std::ofstream pgn(pgnName + ".pgn", std::ios::binary);
            static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
            for (int i = 0; i < games; ++i) {
                // The remainder is 0 to 60, which gives 60 to 120 plies.
                const TGameHandle game = RandomGame(random, 60 + static_cast<int>(random() % 61));
                const char* text = nullptr;
                std::uint32_t length = 0;
                GameWritePgn(game.get(), &text, &length);
                const int result = static_cast<int>(random() % 4);
                // The names repeat, so there are at most 500 White and 300 Black players, however
                // many games are made.
                pgn << "[Event \"?\"]\n[White \"W" << i % 500 << "\"]\n[Black \"B" << i % 300
                    << "\"]\n[Site \"S\"]\n[Date \"2000.01.02\"]\n[Result \"" << results[result] << "\"]\n\n"
                    << std::string(text, length) << " " << results[result] << "\n\n";
            }
        }
        if (const char* out = std::getenv("VQBENCH_DTREE_PGN")) {
            std::ifstream in(pgnName + ".pgn", std::ios::binary);
            std::ofstream(out, std::ios::binary) << in.rdbuf();
        }
        TBaseDriver* pgn = OpenBaseByType(kPgnBase, pgnName);
        native = CreateBaseByType(kNativeBase, folder / "N", DirectTreePattern());
        std::unique_ptr<TDbSubset> all = TDbSubset::CreateTmp(pgn->RecordCount());
        all->IncludeRange(0, -1);
        pgn->AppendAnother(all.get(), *native, 0, 0, nullptr);
        native->Update();
        CloseBase(pgn);
        // Runs after the games have been appended, so that the tree is built from a filled base.
        BuildBaseTree(*native);
    }
    ~TDirectSource() { CloseBase(native); }
};

// The sample is made on the first call and reused after that. BM_DirectTree calls this before its
// loop, which keeps the preparation out of the timing.
TDirectSource& Source() {
    static TDirectSource source;
    return source;
}

// args: cut, game lines.
void BM_DirectTree(benchmark::State& state) {
    TDirectSource& source = Source();
    const bool cut = state.range(0) != 0, lines = state.range(1) != 0;
    const std::string name = source.folder / "N";
    for (auto _ : state) {
        // Writing 5 here makes Linux reset the peak resident size (VmHWM) to the current one.
        // Without it the peak could still be that of making the sample or of an earlier run. The
        // temporary stream closes at once, so the reset happens before the next line reads the
        // memory.
        std::ofstream("/proc/self/clear_refs") << "5";
        const double resident = StatusMB("VmRSS:");
        const auto start = Clock::now();
        TDirectTreeBuilder builder;
        if (!builder.Build(*source.native, false, 256 << 20, 20, cut, lines))
            state.SkipWithError("not built");
        state.counters["s"] = std::chrono::duration<double>(Clock::now() - start).count();
        // Peak minus the resident size before the build, so the memory already in use for the
        // sample is left out.
        state.counters["peak MB"] = StatusMB("VmHWM:") - resident;
    }
    // Reads the tree back after the loop, so that counting adds to neither the time nor the peak.
    CountTree(name, state);
    // Counts games as items, so the reported items per second are games per second.
    state.SetItemsProcessed(state.iterations() * source.games);
}
BENCHMARK(BM_DirectTree)
    ->ArgNames({"cut", "lines"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

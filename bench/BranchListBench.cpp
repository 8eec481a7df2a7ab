// Branch lists over a native base's own tree: 100,000 seeded random games
// of 60-120 plies (every tenth opening 1.e4 e5 2.Nf3 Nc6 3.Bb5 a6), and for
// the start position, the position after 1.e4 and the one after 3...a6 the
// steps a user waits for on every move: setting the position, the moves
// out (depth 1) with their records, and the moves in.
//
// With VQBENCH_BRANCH_PGN set, the PGN file is written there too, for the
// outside peer (bench/peers/branch_list_bench.sh).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/TPgnBase.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/BaseTree.h"
#include "db/records/trees/TBranchList.h"
#include "testing/TempFolder.h"

namespace {

using namespace vqbench;

constexpr int kGames = 100000;

std::string PgnText() {
    static const std::vector<TBenchMove> ruy = {{1, 0x14, 0x34}, {1, 0x64, 0x44}, {2, 0x06, 0x25},
                                                {2, 0x71, 0x52}, {3, 0x05, 0x41}, {1, 0x60, 0x50}};
    static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
    std::mt19937 random(62);
    std::string out;
    for (int i = 0; i < kGames; ++i) {
        const char* result = results[random() % 4];
        const int plies = 60 + static_cast<int>(random() % 61);
        TGameHandle game = RandomGame(random, plies, i % 10 == 0 ? ruy : std::vector<TBenchMove>{});
        const char* text = nullptr;
        std::uint32_t length = 0;
        GameWritePgn(game.get(), &text, &length);
        out += std::string("[Event \"?\"]\n[Result \"") + result + "\"]\n\n";
        for (std::uint32_t k = 0; k < length; ++k)
            if (text[k] != '\r') out += text[k];
        out += std::string(" ") + result + "\n\n";
    }
    return out;
}

struct TBenchBase {
    vqtesting::TempFolder folder;
    std::unique_ptr<TPgnBase> pgn;
    TBaseDriver* native = nullptr;
};

TBenchBase& Base() {
    static TBenchBase* base = [] {
        StartLibrary();
        auto* b = new TBenchBase;
        const std::string name = b->folder / "games";
        const std::string text = PgnText();
        std::ofstream(name + ".pgn", std::ios::binary) << text;
        if (const char* out = std::getenv("VQBENCH_BRANCH_PGN")) std::ofstream(out, std::ios::binary) << text;
        b->pgn = std::make_unique<TPgnBase>(TString::Copy(name));
        TDbRecordPattern pattern;
        TFieldDesc result;
        result.type = kResultField;
        result.name = TString::Copy("~14");
        pattern.Add(result);
        TFieldDesc moves;
        moves.type = kChessField;
        moves.name = TString::Copy("~22");
        pattern.Add(moves);
        b->native = CreateBaseByType(0, b->folder / "native", pattern);
        auto all = TDbSubset::CreateTmp(b->pgn->RecordCount());
        all->IncludeRange(0, -1);
        b->pgn->AppendAnother(all.get(), *b->native, 0, 0, nullptr);
        BuildBaseTree(*b->native);
        return b;
    }();
    return *base;
}

// The board and side (1 White, 2 Black) after the moves (piece type, from,
// to), from the initial position.
std::pair<std::array<std::int8_t, 128>, int> After(const std::vector<TBenchMove>& moves) {
    return {BoardAfter(moves), moves.size() % 2 ? 2 : 1};
}

// Argument: plies of the Ruy Lopez line played (0, 1 or 6).
void BM_BranchList(benchmark::State& state) {
    TBenchBase& b = Base();
    static const std::vector<TBenchMove> ruy = {{1, 0x14, 0x34}, {1, 0x64, 0x44}, {2, 0x06, 0x25},
                                                {2, 0x71, 0x52}, {3, 0x05, 0x41}, {1, 0x60, 0x50}};
    const auto [board, side] = After(
        std::vector<TBenchMove>(ruy.begin(), ruy.begin() + static_cast<std::ptrdiff_t>(state.range(0))));
    std::int32_t found = 0, out = 0, in = 0;
    for (auto _ : state) {
        TBranchList list;
        list.Attach(*b.native, nullptr);
        auto result = TDbSubset::CreateTmp(b.native->RecordCount());
        found = list.SetPosition(board.data(), side, result.get());
        out = list.Process(1, 0);
        std::vector<std::uint8_t> records(static_cast<std::size_t>(out) * TBranchList::kRecordBytes);
        list.MovesOutStat(records.data());
        in = list.CollectMovesIn();
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["nodes"] = found;
    state.counters["moves_out"] = out;
    state.counters["moves_in"] = in;
}
BENCHMARK(BM_BranchList)->ArgName("plies")->Arg(0)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

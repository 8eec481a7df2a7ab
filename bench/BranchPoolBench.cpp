// The pools of a user tree over a large base: 100,000 seeded random games
// of 60-120 plies (VQBENCH_POOL_GAMES for another number) in a native base
// with its own tree and a user index; every tenth game opens 1.e4 and three
// in ten open with one of three move orders that meet after 3...Nf6 (a
// position with three ways in). At the start position, after 1.e4 and at
// that transposition: the branch pool (depth 3, share 0.05) with its
// counts, the moves-in pool with its counts, and beside them the branch
// list of the same position (position, moves out at depth 1 with their
// records, moves in with theirs). The user tree stands on the position
// before the timing starts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/TPgnBase.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/TBranchList.h"
#include "db/records/trees/TBranchPool.h"
#include "db/records/trees/TMovesInPool.h"
#include "db/records/trees/TTreeBuilder.h"
#include "db/records/trees/TUserTree.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace {

using namespace vqbench;

int GameCount() {
    const char* n = std::getenv("VQBENCH_POOL_GAMES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

// Three move orders to the position after 1.d4 d5 2.c4 e6 3.Nc3 Nf6.
const std::vector<std::vector<TBenchMove>>& Orders() {
    static const TBenchMove d4{1, 0x13, 0x33}, d5{1, 0x63, 0x43}, c4{1, 0x12, 0x32}, e6{1, 0x64, 0x54},
        nc3{2, 0x01, 0x22}, nf6{2, 0x76, 0x55};
    static const std::vector<std::vector<TBenchMove>> orders = {
        {d4, d5, c4, e6, nc3, nf6}, {c4, e6, nc3, d5, d4, nf6}, {d4, nf6, c4, e6, nc3, d5}};
    return orders;
}

struct TPoolSource {
    vqtesting::TempFolder folder;
    TBaseDriver* native = nullptr;
    std::unique_ptr<TUserTree> tree;

    TPoolSource() {
        StartLibrary();
        RegisterPgnBaseType();
        const std::string pgnName = folder / "G";
        {
            static const char* results[] = {"*", "1/2-1/2", "1-0", "0-1"};
            std::mt19937 random(67);
            std::ofstream pgn(pgnName + ".pgn", std::ios::binary);
            for (int i = 0, n = GameCount(); i < n; ++i) {
                std::vector<TBenchMove> opening;
                if (i % 10 == 0) opening = {{1, 0x14, 0x34}};
                if (i % 10 >= 1 && i % 10 <= 3) opening = Orders()[static_cast<std::size_t>(i % 10 - 1)];
                const char* result = results[random() % 4];
                WritePgnGame(pgn, RandomGame(random, 60 + static_cast<int>(random() % 61), opening), result);
            }
        }
        TDbRecordPattern pattern;
        TFieldDesc result;
        result.type = kResultField;
        result.name = PackMeaningName(14, TString());
        pattern.Add(result);
        TFieldDesc moves;
        moves.type = kChessField;
        moves.name = PackMeaningName(22, TString());
        pattern.Add(moves);
        native = NativeWithTree(pgnName, folder / "N", pattern);
        TTreeBuilder().Build(*native, false, 27, 24000000, false);
        tree = std::make_unique<TUserTree>();
        if (tree->OpenFromBase(*native) != 1) tree.reset();
    }
    ~TPoolSource() {
        tree.reset();
        CloseBase(native);
    }
};

TPoolSource& Source() {
    static TPoolSource source;
    return source;
}

// The board and side (0 White) after the moves of position 0 (start), 1
// (1.e4) or 2 (the transposition).
std::pair<std::array<std::int8_t, 128>, int> Position(std::int64_t which) {
    std::vector<TBenchMove> moves;
    if (which == 1) moves = {{1, 0x14, 0x34}};
    if (which == 2) moves = Orders()[0];
    return {BoardAfter(moves), static_cast<int>(moves.size() % 2)};
}

// Stands the tree on the position of the benchmark's argument; its ways in,
// or 0 when the tree or the position is missing (the run is then skipped).
std::int32_t StandOn(benchmark::State& state, TPoolSource& source) {
    const auto [board, side] = Position(state.range(0));
    ARBOR_Position p{};
    p.board = board.data();
    p.side = static_cast<std::uint16_t>(side);
    p.castling = 15;
    const std::int32_t ways = source.tree ? source.tree->ToPosition(p) : -1;
    if (ways >= 1) return ways;
    state.SkipWithError("position not in the tree");
    return 0;
}

// Argument: position 0 start, 1 after 1.e4, 2 the transposition.
void BM_BranchPool(benchmark::State& state) {
    TPoolSource& source = Source();
    const std::int32_t ways = StandOn(state, source);
    if (ways < 1) return;
    std::int32_t items = 0;
    for (auto _ : state) {
        std::unique_ptr<TBranchPool> pool = source.tree->GetBranchPool(3, 0.05);
        pool->ProcessStat(nullptr);
        items = pool->GetItemCount();
        benchmark::DoNotOptimize(pool.get());
    }
    state.counters["ways"] = ways;
    state.counters["branches"] = items;
}
BENCHMARK(BM_BranchPool)->ArgName("position")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_MovesInPool(benchmark::State& state) {
    TPoolSource& source = Source();
    const std::int32_t ways = StandOn(state, source);
    if (ways < 1) return;
    std::int32_t moves = 0;
    for (auto _ : state) {
        std::unique_ptr<TMovesInPool> pool = source.tree->GetMovesIn();
        moves = pool->GetCount();
        std::vector<std::uint8_t> records(static_cast<std::size_t>(moves) * TMovesInPool::kStatBytes);
        pool->GetStatArray(records.data(), nullptr);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["ways"] = ways;
    state.counters["moves_in"] = moves;
}
BENCHMARK(BM_MovesInPool)->ArgName("position")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The branch list of the same position, as the list's own benchmark runs it.
void BM_BranchListBesidePools(benchmark::State& state) {
    TPoolSource& source = Source();
    const auto [board, side] = Position(state.range(0));
    std::int32_t found = 0, out = 0, in = 0;
    for (auto _ : state) {
        TBranchList list;
        list.Attach(*source.native, nullptr);
        found = list.SetPosition(board.data(), side + 1, nullptr);
        out = list.Process(1, 0);
        std::vector<std::uint8_t> records(static_cast<std::size_t>(out) * TBranchList::kRecordBytes);
        list.MovesOutStat(records.data());
        in = list.CollectMovesIn();
        std::vector<std::uint8_t> inRecords(static_cast<std::size_t>(std::max(in, 0)) *
                                            TBranchList::kRecordBytes);
        list.MovesInStat(inRecords.data());
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(inRecords.data());
    }
    state.counters["nodes"] = found;
    state.counters["moves_out"] = out;
    state.counters["moves_in"] = in;
}
BENCHMARK(BM_BranchListBesidePools)
    ->ArgName("position")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

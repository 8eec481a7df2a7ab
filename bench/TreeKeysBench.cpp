// Walking a base tree of 100,000 random games of 60-120 plies
// (VQBENCH_TREE_GAMES for another number) with the tree replayer, once per
// mode: the replay alone; mode 1 with the incremental packer at every node;
// mode 2 with the Zobrist hash; mode 3 with both; and the replay with the
// tree library's PackPosition at every node in place of the packer. The
// counter "node" is the time per node.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/core/MoveByteTable.h"
#include "db/core/TDiskFile.h"
#include "db/core/TMoveEncoder.h"
#include "db/records/trees/ArborEntries.h"
#include "db/records/trees/TPositionPacker.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"
#include "testing/ModelBoard.h"
#include "testing/RandomMoves.h"
#include "testing/TempFolder.h"
#include "testing/TreeFileWriter.h"

namespace {

using namespace vqdb;

// An unset variable, text that is not a number, zero and negative numbers all give the default.
int GameCount() {
    const char* n = std::getenv("VQBENCH_TREE_GAMES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

// The tree files of the random games, made once.
struct TKeysTree {
    // Owns the files for as long as the struct lives, so the path below is valid just as long.
    vqtesting::TempFolder folder;
    std::string path;
    std::int32_t games = 0;

    TKeysTree() {
        BuildMoveByteInverse();
        std::mt19937 random(64);
        std::vector<vqtesting::TTreeWriter::TKey> keys;
        TMoveEncoder encoder;
        for (int i = 0; i < GameCount(); ++i) {
            vqchess::TGenerator g = vqtesting::InitialModel();
            // One encoder serves all games; without the reset a game's bytes would follow those of
            // the game before.
            encoder.Reset();
            // The remainder is 0 to 60, which gives 60 to 120 plies. A game ends sooner when no
            // move can be played.
            const int plies = 60 + static_cast<int>(random() % 61);
            vqtesting::TPlayedMove m;
            for (int ply = 0;
                 ply < plies && vqtesting::PlayRandomMove(g, random, m, vqtesting::Promotion::Drawn); ++ply) {
                VQGM_Element e{};
                e.kind = VQGM_MOVE;
                e.piece = static_cast<std::uint8_t>(m.piece);
                e.from = static_cast<std::uint8_t>(m.from);
                e.to = static_cast<std::uint8_t>(m.to);
                encoder.Write(e);
            }
            const auto* bytes = reinterpret_cast<const char*>(encoder.Bytes().Data());
            // The length is passed explicitly because a move byte may be zero, which would
            // otherwise end the string. The copy is also needed because the next game reuses the
            // encoder.
            keys.push_back({std::string(bytes, encoder.Bytes().Count()), static_cast<int>(random() % 4), i});
        }
        // Taken before the keys are moved into the writer, after which their count can no longer
        // be relied on.
        games = static_cast<std::int32_t>(keys.size());
        path = folder / "T";
        vqtesting::TTreeWriter().Write(path, std::move(keys));
    }
};

// The first benchmark to call this pays for building the tree, before its timed loop; the others
// reuse it.
TKeysTree& Tree() {
    static TKeysTree tree;
    return tree;
}

// Walks of each mode, VQBENCH_TREE_WALKS (default 3).
const int kIterations = [] {
    const char* n = std::getenv("VQBENCH_TREE_WALKS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 3;
}();

enum class Work { Replay, Key, Hash, Both, PackPosition };

void BM_TreeKeysWalk(benchmark::State& state, Work work) {
    TKeysTree& tree = Tree();
    std::unique_ptr<TArrayFile> data = TDiskFile::OpenNamed(-1, tree.path + ".td0", kAccessRead, kShareRead);
    data->SetRecordSize(1);
    TTreeStream s;
    if (!s.Open(*data, tree.games)) {
        state.SkipWithError("no tree");
        return;
    }
    TTreeGamer g;
    g.SetHashSeed(64);
    // Replay and PackPosition both use mode 0, so the replayer keeps neither packer data nor a
    // hash for them. The mode is set before the packer is attached.
    g.SetMode(work == Work::Key ? 1 : work == Work::Hash ? 2 : work == Work::Both ? 3 : 0);
    TPositionPacker packer;
    if (!packer.Init(g)) {
        state.SkipWithError("no pack table beside the program");
        return;
    }
    const TArborEntries& arbor = ArborEntries();
    std::uint8_t key[64];
    std::int64_t nodes = 0;
    std::uint64_t sink = 0;
    for (auto _ : state) {
        // Reset per walk, so the counter after the loop holds the nodes of one walk and not the
        // sum of all.
        nodes = 0;
        g.SetStartPosition();
        s.Rewind();
        std::uint8_t mv[3];
        for (;;) {
            const std::int32_t flags = s.NextMove(mv);
            // The order matters. Pops come first, even with the end flag, so the saved positions
            // are released before the walk stops. Pushes come before the move, so they save the
            // position it is played from and a later sibling can start there.
            for (int i = 0; i < s.Pops(); ++i) g.PopPosition();
            if (flags & TTreeStream::kEnd) break;
            for (int i = 0; i < s.Pushes(); ++i) g.PushPosition();
            g.ExecuteMove(mv, 3);
            ++nodes;
            switch (work) {
                case Work::Replay:
                    break;
                case Work::Key:
                    sink += static_cast<std::uint64_t>(packer.Pack(g.GetPackedBoard()));
                    break;
                case Work::Hash:
                    sink += g.GetZobristKey();
                    break;
                case Work::Both:
                    sink += static_cast<std::uint64_t>(packer.Pack(g.GetPackedBoard())) + g.GetZobristKey();
                    break;
                case Work::PackPosition: {
                    ARBOR_Position p{};
                    p.reserved[0] = 5;
                    p.board = g.GetBoard();
                    p.side = g.SideToMove();
                    p.castling = g.GetCastling();
                    p.ep = g.GetEnPassant();
                    sink += static_cast<std::uint64_t>(arbor.PackPosition(&p, key));
                    break;
                }
            }
        }
    }
    // The sum of all results is used here, so the compiler cannot drop the packing and hashing as
    // unused work.
    benchmark::DoNotOptimize(sink);
    state.counters["nodes"] = static_cast<double>(nodes);
    // The library multiplies the count by the iterations, divides by the time and inverts the
    // result. With 8,000,000 nodes, 3 walks and 2.4 s that is 2.4 / 24,000,000, or 100 ns per
    // node.
    state.counters["node"] =
        benchmark::Counter(static_cast<double>(nodes),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(BM_TreeKeysWalk, Replay, Work::Replay)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_TreeKeysWalk, Mode1Pack, Work::Key)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_TreeKeysWalk, Mode2Hash, Work::Hash)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_TreeKeysWalk, Mode3Both, Work::Both)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations);
BENCHMARK_CAPTURE(BM_TreeKeysWalk, PackPosition, Work::PackPosition)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kIterations);

}  // namespace

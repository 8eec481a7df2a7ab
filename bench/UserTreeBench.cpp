// A user tree standing on positions of a large base's tree: 100,000 random
// games of 60-120 plies (VQBENCH_UTREE_GAMES for another number) in a
// native base with its own tree. Times TUserTree::ToPosition at 20 positions
// of plies 4-16 of the tree with no index (the criterion walk), a user index
// and a full index; GetWayIn for the first way in of each; GetNovelty for
// 100 base games (user index). Counters: median and worst milliseconds per
// call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchNativeGames.h"
#include "db/bases/TPgnBase.h"
#include "db/core/TArrayFile.h"
#include "db/core/TDiskFile.h"
#include "db/records/fields/FieldCatalogue.h"
#include "db/records/fields/TDbSubset.h"
#include "db/records/trees/TTreeBuilder.h"
#include "db/records/trees/TTreeGamer.h"
#include "db/records/trees/TTreeStream.h"
#include "db/records/trees/TUserTree.h"
#include "testing/TempFolder.h"
#include "vq20gm.h"

namespace {

using namespace vqbench;
using Clock = std::chrono::steady_clock;

// atoi yields 0 for text without leading digits, so an unset, non-numeric, zero or negative
// setting gives 100,000; "5000" gives 5000.
int GameCount() {
    const char* n = std::getenv("VQBENCH_UTREE_GAMES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

// Holds its own copy of the board, because the gamer's board changes with the next move of the
// walk.
struct TPosition {
    std::array<std::int8_t, 128> board{};
    std::uint16_t side = 0;
    std::uint8_t castling = 0, ep = 0;
    // The record points into this object's board, so it may not outlive this TPosition.
    ARBOR_Position Record() const {
        ARBOR_Position p{};
        p.board = board.data();
        p.side = side;
        p.castling = castling;
        p.ep = ep;
        return p;
    }
};

// The base with its own tree, and 20 positions of its tree at plies 4-16.
struct TUserTreeSource {
    vqtesting::TempFolder folder;
    std::string name;
    TBaseDriver* native = nullptr;
    std::vector<TPosition> positions;

    TUserTreeSource() {
        StartLibrary();
        RegisterPgnBaseType();
        const std::string pgnName = folder / "G";
        name = folder / "N";
        {
            // The generator and the stream live in their own block: the PGN file is flushed and
            // closed before NativeWithTree reads it. The fixed seed gives the same random sequence
            // in each run.
            std::mt19937 random(66);
            std::ofstream pgn(pgnName + ".pgn", std::ios::binary);
            for (int i = 0, n = GameCount(); i < n; ++i) {
                // random() % 61 lies in 0..60, hence 60 to 120 plies.
                WritePgnGame(pgn, RandomGame(random, 60 + static_cast<int>(random() % 61)), "*");
            }
        }
        TDbRecordPattern pattern;
        TFieldDesc d;
        d.type = kChessField;
        d.name = PackMeaningName(22, TString());
        pattern.Add(d);
        native = NativeWithTree(pgnName, name, pattern);
        // Comes last because the walk needs the base's record count and its .td0 file.
        CollectPositions();
    }
    // Runs before the members are destroyed, so the base is closed while its folder object still
    // exists.
    ~TUserTreeSource() { CloseBase(native); }

    // Nodes of plies 4-16 spread evenly over the whole walk (ply depths
    // follow the stream's branches): one pass counts them, one takes them.
    void CollectPositions() {
        std::int64_t candidates = 0;
        Walk([&](TTreeGamer&, int) { ++candidates; });
        // With 1,000,000 candidates the step is 50,000, and nodes 25,000, 75,000 up to 975,000 are
        // taken, 20 in all. With fewer than 20 the division gives 0, raised to 1, and each
        // candidate is taken.
        const std::int64_t step = std::max<std::int64_t>(candidates / 20, 1);
        std::int64_t seen = 0;
        Walk([&](TTreeGamer& g, int) {
            // The counter is advanced in the first operand, so it moves on for skipped nodes too.
            // The size test caps the list where the division rounds down: 39 candidates give step
            // 1, and the first 20 are kept.
            if (seen++ % step != step / 2 || positions.size() >= 20) return;
            TPosition p;
            std::copy(g.GetBoard(), g.GetBoard() + 128, p.board.begin());
            p.side = g.SideToMove();
            p.castling = g.GetCastling();
            p.ep = g.GetEnPassant();
            positions.push_back(p);
        });
    }
    // Replays the tree's move stream on a gamer and calls `each` after every move that lands on
    // plies 4 to 16. The callback cannot stop the walk. If the stream does not open, nothing is
    // called and the position list stays empty.
    template <class F>
    void Walk(F&& each) {
        std::unique_ptr<TArrayFile> file = TDiskFile::OpenNamed(-1, name + ".td0", kAccessRead, kShareRead);
        file->SetRecordSize(1);
        TTreeStream s;
        if (!s.Open(*file, native->RecordCount())) return;
        TTreeGamer g;
        g.SetMode(0);
        g.SetStartPosition();
        s.Rewind();
        std::uint8_t m[3];
        // Ply counts kept in step with the gamer's position stack; the last entry is the depth of
        // the current line. A push at ply 7 copies the 7, the next move makes it 8, and the
        // matching pop brings back 7 for the sibling move.
        std::vector<int> plies{0};
        for (;;) {
            const std::int32_t flags = s.NextMove(m);
            // Pops come first, as they return to the branching point from which the new move is
            // played; pushes then save that point before the move changes it.
            for (int i = 0; i < s.Pops(); ++i) {
                g.PopPosition();
                // The bottom entry is kept, so back() is valid even after surplus pops.
                if (plies.size() > 1) plies.pop_back();
            }
            // Tested before the move is played, so at the end of the stream the contents of m are
            // not executed.
            if (flags & TTreeStream::kEnd) break;
            for (int i = 0; i < s.Pushes(); ++i) {
                g.PushPosition();
                plies.push_back(plies.back());
            }
            g.ExecuteMove(m, 3);
            const int ply = ++plies.back();
            if (ply >= 4 && ply <= 16) each(g, ply);
        }
    }
};

// Built on the first call, outside the timed loops, then shared by the benchmarks of this program
// until it exits.
TUserTreeSource& Source() {
    static TUserTreeSource source;
    return source;
}

// Takes the times by value because it sorts them. For an even count the median is the upper of the
// middle two: with 20 calls, the 11th smallest. An empty list returns early, since it has no last
// element.
void Report(benchmark::State& state, std::vector<double> ms) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median ms"] = ms[ms.size() / 2];
    state.counters["worst ms"] = ms.back();
    state.counters["calls"] = static_cast<double>(ms.size());
}

// Call it before the tree is opened. Both kinds of index are deleted first, so that a case does
// not find the files of the one before; kind 0 builds nothing afterwards and leaves the tree
// without an index.
void UseIndex(TUserTreeSource& source, int kind) {
    for (const char* e : {".ue0", ".uh0", ".fe0", ".fh0"}) std::remove((source.name + e).c_str());
    if (kind == 1) TTreeBuilder().Build(*source.native, false, 27, 24000000, false);
    if (kind == 2) TTreeBuilder().Build(*source.native, false, 27, 64000000, true);
}

double Since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Arg: 0 no index, 1 user index, 2 full index.
void BM_UserTreeToPosition(benchmark::State& state) {
    TUserTreeSource& source = Source();
    UseIndex(source, static_cast<int>(state.range(0)));
    std::vector<double> find, way;
    double ways = 0;
    for (auto _ : state) {
        TUserTree tree;
        if (tree.OpenFromBase(*source.native) != 1) {
            state.SkipWithError("no tree");
            return;
        }
        for (const TPosition& p : source.positions) {
            auto start = Clock::now();
            const std::int32_t n = tree.ToPosition(p.Record());
            find.push_back(Since(start));
            ways += n;
            // Without a way in there is no index 0 to ask for, so `way` can hold fewer times than
            // `find`.
            if (n < 1) continue;
            start = Clock::now();
            VQGM_Game* game = tree.GetWayIn(0);
            way.push_back(Since(start));
            // The game is released after its time is taken, so the release does not count.
            GameDestroy(game);
        }
    }
    Report(state, find);
    state.counters["ways"] = ways;
    state.counters["games"] = source.native->RecordCount();
    if (!way.empty()) {
        std::sort(way.begin(), way.end());
        state.counters["way median ms"] = way[way.size() / 2];
        state.counters["way worst ms"] = way.back();
    }
}
BENCHMARK(BM_UserTreeToPosition)
    ->ArgName("index")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_UserTreeNovelty(benchmark::State& state) {
    TUserTreeSource& source = Source();
    UseIndex(source, 1);
    std::vector<double> ms;
    for (auto _ : state) {
        TUserTree tree;
        if (tree.OpenFromBase(*source.native) != 1) {
            state.SkipWithError("no tree");
            return;
        }
        std::unique_ptr<TDbSubset> subset = TDbSubset::CreateTmp(source.native->RecordCount());
        // 100,000 records give step 1000 and records 0 to 99,000, 100 calls. Below 100 records the
        // step would be 0 and time record 0 over and over, hence the minimum of 1; the size test
        // stops 1,050 records (step 10) at 100 calls instead of 105.
        const std::int32_t step = std::max(source.native->RecordCount() / 100, 1);
        for (std::int32_t r = 0; r < source.native->RecordCount() && ms.size() < 100; r += step) {
            const auto start = Clock::now();
            tree.GetNovelty(r, nullptr, subset.get());
            ms.push_back(Since(start));
        }
    }
    Report(state, ms);
}
BENCHMARK(BM_UserTreeNovelty)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Version-4 tree storage beside the version-5 tree on the same keys: the
// simple-code keys of the positions of seeded random games (1M adds, each
// new key gets 5 data bytes), built at a budget of 512 MB and of 8 MB (the
// version-4 tree in build mode, with partial trees when over the budget),
// then 1M random searches, close, reopen read-only and a full scan. Phase
// times, partial trees and file sizes are counters. bench/peers/tree4_bench.sh runs
// sqlite3 on the same keys beside it (VQ_TREE4_KEYS names the file the keys
// are written to, one hex key a line).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arbor/SimplePositionCode.h"
#include "arbor/TByteTree5.h"
#include "arbor/TPath5.h"
#include "chess/TGenerator.h"
#include "testing/RandomMoves.h"
#include "testing/TempFolder.h"
#include "trees/TByteTree.h"
#include "trees/TPath4.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kAdds = 1'000'000;

// The list is built once, on the first call, and both benchmarks share it, so they insert the same
// keys in the same order. The fixed seed makes it equal from run to run. Repeats stay in: every
// game starts from the same position, so its key comes back once per game, and the number of
// distinct keys is below the number of adds.
const std::vector<Bytes>& GameKeys() {
    static const std::vector<Bytes> keys = [] {
        std::mt19937 random(20);
        arbor::TPackingPosition packer;
        std::vector<Bytes> list;
        while (list.size() < kAdds) {
            vqchess::TGenerator g;
            g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
            for (int ply = 0; ply < 80 && list.size() < kAdds; ++ply) {
                // Packing comes before the move, so the initial position is a key too, and the
                // position reached by a game's 80th move is not. The bytes are copied out because
                // the one packer serves every position; a length of zero or less adds no key.
                const int length = packer.Pack(g);
                if (length > 0) list.emplace_back(packer.Bytes(), packer.Bytes() + length);
                if (!vqtesting::PlayRandomMove(g, random)) break;
            }
        }
        // This runs inside the one-time initializer, so the file is written once per process and
        // outside every timed phase. If it cannot be opened, the benchmark goes on without it.
        if (const char* out = std::getenv("VQ_TREE4_KEYS")) {
            if (std::FILE* f = std::fopen(out, "w")) {
                for (const Bytes& key : list) {
                    for (std::uint8_t b : key) std::fprintf(f, "%02X", b);
                    std::fputc('\n', f);
                }
                std::fclose(f);
            }
        }
        return list;
    }();
    return keys;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double FileMB(const std::string& name) {
    // A file that cannot be read by stat counts as 0 MB instead of failing the run.
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1 << 20) : 0.0;
}

// A join handle that only carries the path: the keys are distinct per
// partial tree, so a join only copies element data.
class TKeyData : public vqtrees::TTreeData {
public:
    explicit TKeyData(vqtrees::TByteTree& tree) : TTreeData(false, 1, 1) {
        // The base class takes ownership of the path through the unique_ptr; this class keeps no
        // pointer of its own.
        SetPath(std::make_unique<vqtrees::TPath4>(tree));
    }
    // Detach runs here, while the object is still a TKeyData and before the base destructor
    // starts.
    ~TKeyData() override { Detach(); }
    // The signature is the one BeginUpdate takes as its factory. The flag and the two numbers go
    // unused, because the constructor passes fixed values to the base.
    static std::unique_ptr<vqtrees::TTreeData> Make(vqtrees::TByteTree& tree, bool, uint32_t, int32_t) {
        return std::make_unique<TKeyData>(tree);
    }
};

void BM_Tree4Storage(benchmark::State& state) {
    // The argument is in MB: 8 << 20 gives 8,388,608 bytes and 512 << 20 gives 536,870,912. The
    // result must fit a signed 32-bit number, so an argument has to stay below 2048.
    const auto budget = static_cast<std::int32_t>(state.range(0) << 20);
    // The keys are fetched before the loop, so playing the games is not part of the measured
    // iteration.
    const auto& keys = GameKeys();
    const std::size_t n = keys.size();
    for (auto _ : state) {
        const vqtesting::TempFolder dir("vqtree4bench");
        const std::string name = dir / "t";
        std::int64_t found = 0, scanned = 0, distinct = 0;
        {
            vqtrees::TByteTree tree(budget);
            tree.SetName(name);
            // Declared after the tree it refers to, so it is destroyed before the tree at the end
            // of the block.
            vqtrees::TPath4 path(tree);
            tree.BeginUpdate(&TKeyData::Make);
            auto start = Clock::now();
            for (std::size_t i = 0; i < n; ++i) {
                // A result of 1 means a new key. A repeated position keeps the data of its first
                // add.
                if (path.Insert(keys[i].data(), static_cast<int>(keys[i].size())) == 1) {
                    std::uint8_t* d = path.Data();
                    // The data is the add number times 8, low byte first, then the low byte of the
                    // add number. For i = 300, v is 2400 (0x960), so the bytes are 60 09 00 00 and
                    // then 2C.
                    const auto v = static_cast<std::uint32_t>(i) << 3;
                    for (int b = 0; b < 4; ++b) d[b] = static_cast<std::uint8_t>(v >> (8 * b));
                    d[4] = static_cast<std::uint8_t>(i);
                    // The bytes were written in place through the pointer, so the path has to be
                    // told that the element changed.
                    path.MarkDirty();
                }
            }
            // Read before EndUpdate, so it shows the partial trees as the last insert left them.
            state.counters["partials"] = tree.PartialCount();
            tree.EndUpdate();
            // The clock is read after EndUpdate, so the work of finishing the update counts as
            // insert time.
            state.counters["insert_s"] = Seconds(start);
            distinct = tree.ElementCount();
            // The version-5 benchmark uses the same seed, so both trees search the same keys in
            // the same order.
            std::mt19937_64 pick(7);
            start = Clock::now();
            for (std::size_t i = 0; i < n; ++i) {
                const Bytes& key = keys[pick() % n];
                found += path.Search(key.data(), static_cast<int>(key.size())) ? 1 : 0;
            }
            state.counters["search_s"] = Seconds(start);
            start = Clock::now();
            tree.Close();
            state.counters["close_s"] = Seconds(start);
        }
        {
            // A new tree object opens the closed files, so the scan depends on what was stored and
            // not on the state of the building tree.
            vqtrees::TByteTree tree(budget);
            tree.Open(name, true);
            vqtrees::TPath4 scan(tree);
            const auto start = Clock::now();
            for (bool more = scan.First(); more; more = scan.Next()) ++scanned;
            state.counters["scan_s"] = Seconds(start);
            tree.Close();
        }
        state.counters["keys"] = static_cast<double>(distinct);
        state.counters["hsh_MB"] = FileMB(name + ".hsh");
        state.counters["elm_MB"] = FileMB(name + ".elm");
        // Every searched key comes from the inserted list, so all n searches must succeed. The
        // scan must meet each distinct key once, as counted before the tree was closed.
        if (found != static_cast<std::int64_t>(n) || scanned != distinct)
            state.SkipWithError("searches or the scan disagree with the inserted keys");
    }
    // An item is one add; the n searches of the same iteration are not counted on top.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Tree4Storage)->ArgName("budgetMB")->Arg(512)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);

// The version-5 tree on the same keys and budgets (5 data bytes each).
void BM_Tree4Peer5(benchmark::State& state) {
    const auto budget = static_cast<std::int32_t>(state.range(0) << 20);
    const auto& keys = GameKeys();
    const std::size_t n = keys.size();
    for (auto _ : state) {
        const vqtesting::TempFolder dir("vqtree4peer");
        const std::string name = dir / "t";
        std::int64_t found = 0, scanned = 0;
        {
            arbor::TByteTree5 tree(budget);
            tree.CreateTree(name);
            arbor::TPath5 path(tree);
            auto start = Clock::now();
            for (std::size_t i = 0; i < n; ++i) {
                // The data is prepared before it is known whether the key is new, so a repeated
                // key pays for it as well.
                std::uint8_t data[5];
                const auto v = static_cast<std::uint32_t>(i) << 3;
                for (int b = 0; b < 4; ++b) data[b] = static_cast<std::uint8_t>(v >> (8 * b));
                data[4] = static_cast<std::uint8_t>(i);
                if (path.Insert(keys[i].data(), static_cast<int>(keys[i].size())) == 1)
                    path.ReplaceElementData(data, 5);
                path.Leave();
            }
            state.counters["insert_s"] = Seconds(start);
            std::mt19937_64 pick(7);
            start = Clock::now();
            for (std::size_t i = 0; i < n; ++i) {
                const Bytes& key = keys[pick() % n];
                found += path.Search(key.data(), static_cast<int>(key.size())) ? 1 : 0;
                path.Leave();
            }
            state.counters["search_s"] = Seconds(start);
            start = Clock::now();
            tree.Close();
            state.counters["close_s"] = Seconds(start);
        }
        {
            arbor::TByteTree5 tree(budget);
            tree.OpenTree(name, true);
            arbor::TPath5 scan(tree);
            const auto start = Clock::now();
            for (bool more = scan.First(); more; more = scan.Next()) ++scanned;
            state.counters["scan_s"] = Seconds(start);
            tree.Close();
        }
        // Here the key count comes from the scan itself, so the check below rests on the searches
        // alone.
        state.counters["keys"] = static_cast<double>(scanned);
        if (found != static_cast<std::int64_t>(n))
            state.SkipWithError("searches disagree with the inserted keys");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_Tree4Peer5)->ArgName("budgetMB")->Arg(512)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

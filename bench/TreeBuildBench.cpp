// Building a U tree and a full tree of 1M adds, as the database library does
// (a new key gets one number; a known key's list is read, extended and
// written back), over the packed positions of seeded random games, at a
// budget of 512 MB (no spill) and of 4 MB (many spills). Counters: add and
// close seconds, the tree's peak memory, spills and file sizes.
// bench/peers/tree_build_bench.sh sets `sort -S` over the same keys beside it; with
// VQ_TREE_KEYS set the keys are written there first, one "hex key<TAB>number"
// line per add.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arbor/CompactPositionCode.h"
#include "arbor/TFullDllData.h"
#include "arbor/TTreeHandler.h"
#include "arbor/TreeClosing.h"
#include "chess/Pieces.h"
#include "chess/TGenerator.h"
#include "testing/RandomMoves.h"
#include "testing/TempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kAdds = 1'000'000;

// The positions of random games of 60 plies from the initial position, in
// game order, packed into the compact code.
const std::vector<Bytes>& GamePositions() {
    static const std::vector<Bytes> keys = [] {
        std::mt19937 random(11);
        arbor::TCPSPackingPosition packer(1, arbor::GetPackTableFileName(1));
        std::vector<Bytes> list;
        while (list.size() < kAdds) {
            vqchess::TGenerator g;
            g.SetFEN("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
            for (int ply = 0; ply < 60 && list.size() < kAdds; ++ply) {
                const int length = packer.Pack(g);
                if (length > 0) list.emplace_back(packer.Bytes(), packer.Bytes() + length);
                if (!vqtesting::PlayRandomMove(g, random)) break;
            }
        }
        if (const char* out = std::getenv("VQ_TREE_KEYS")) {
            if (std::FILE* f = std::fopen(out, "w")) {
                for (std::size_t i = 0; i < list.size(); ++i) {
                    for (std::uint8_t b : list[i]) std::fprintf(f, "%02X", b);
                    std::fprintf(f, "\t%zu\n", i);
                }
                std::fclose(f);
            }
        }
        return list;
    }();
    return keys;
}

void AddNumber(arbor::TFullDllData& data, const Bytes& key, std::uint32_t n,
               std::vector<std::uint8_t>& list) {
    const int added = data.LocateKey(key.data(), static_cast<int>(key.size()));
    list.clear();
    if (added == 0) {
        if (!data.SeekKey(key.data(), static_cast<int>(key.size()))) return;
        const std::uint8_t* p = data.Path5().Data();
        const std::int32_t length = data.Path5().DataLength();
        std::int32_t i = 0;
        while (i + 4 <= length && (arbor::LoadLE32(p + i) & arbor::TFullDllData::kLastNumber) == 0) i += 4;
        if (i + 4 > length) return;
        list.assign(p, p + i + 4);
        list.back() &= 0x7F;
    } else if (added != 1) {
        return;
    }
    list.resize(list.size() + 4);
    arbor::StoreLE32(list.data() + list.size() - 4, n | arbor::TFullDllData::kLastNumber);
    data.Path5().ReplaceElementData(list.data(), static_cast<std::int32_t>(list.size()));
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double FileMB(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? static_cast<double>(st.st_size) / (1 << 20) : 0.0;
}

void BM_TreeBuild(benchmark::State& state) {
    const bool full = state.range(0) != 0;
    const auto budget = static_cast<std::int32_t>(state.range(1) << 20);
    const auto& keys = GamePositions();
    for (auto _ : state) {
        const vqtesting::TempFolder dir("vqtreebuild");
        const std::string name = dir / "t";
        arbor::TUTreeHandler uHandler;
        arbor::TFullTreeHandler fullHandler;
        arbor::TTreeHandler& handler = full ? static_cast<arbor::TTreeHandler&>(fullHandler) : uHandler;
        auto* data = static_cast<arbor::TFullDllData*>(handler.CreateTree(budget, name, 0, 0));
        data->BeginUpdate();
        std::vector<std::uint8_t> list;
        std::int32_t peak = 0;
        auto start = Clock::now();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            AddNumber(*data, keys[i], static_cast<std::uint32_t>(i), list);
            if (data->Tree().BytesHeld() > peak) peak = data->Tree().BytesHeld();
        }
        state.counters["add s"] = Seconds(start);
        state.counters["spills"] = data->Tree().TemporaryNumber();
        state.counters["tree peak MB"] = static_cast<double>(peak) / (1 << 20);
        start = Clock::now();
        if (full)
            arbor::CloseFullTreeData(fullHandler, data, nullptr, {});
        else
            arbor::CloseUTreeData(uHandler, static_cast<arbor::TDllData*>(data), nullptr, {});
        state.counters["close s"] = Seconds(start);
        const std::string ext = full ? "f" : "u";
        state.counters["index MB"] = FileMB(name + "." + ext + "h0");
        state.counters["element MB"] = FileMB(name + "." + ext + "e0");
    }
}
BENCHMARK(BM_TreeBuild)
    ->ArgNames({"full", "budgetMB"})
    ->Args({0, 512})
    ->Args({0, 4})
    ->Args({1, 512})
    ->Args({1, 4})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

// Packing and unpacking position keys, compact code (with its tables) and
// simple code, over the positions of the ECO openings file cycled to a
// million: positions per second and the average key length in bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "arbor/CompactPositionCode.h"

namespace {

constexpr int kPositions = 1'000'000;

const std::vector<vqchess::TGenerator>& EcoPositions() {
    static const std::vector<vqchess::TGenerator> positions = [] {
        const auto file = std::filesystem::path(__FILE__).parent_path().parent_path() /
                          "arbor/tests/data/eco_positions.fen";
        std::ifstream in(file);
        std::vector<vqchess::TGenerator> list;
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            list.emplace_back();
            list.back().SetFEN(line);
        }
        if (list.empty()) throw std::runtime_error("no positions in " + file.string());
        return list;
    }();
    return positions;
}

int ModeOf(const benchmark::State& state) {
    return static_cast<int>(state.range(0));
}

void BM_PackPosition(benchmark::State& state) {
    const auto& positions = EcoPositions();
    const int mode = ModeOf(state);
    arbor::TCPSPackingPosition packer(mode, arbor::GetPackTableFileName(mode));
    std::size_t i = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes += packer.Pack(positions[i]);
        benchmark::DoNotOptimize(packer.Bytes());
        if (++i == positions.size()) i = 0;
    }
    state.counters["positions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["key bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PackPosition)->ArgName("compact")->Arg(1)->Arg(0)->Iterations(kPositions);

void BM_UnpackPosition(benchmark::State& state) {
    const auto& positions = EcoPositions();
    const int mode = ModeOf(state);
    arbor::TCPSPackingPosition packer(mode, arbor::GetPackTableFileName(mode));
    arbor::TCPSUnpackingPosition unpacker(mode, arbor::GetUnpackTableFileName(mode));
    std::vector<std::uint8_t> keys(32 * positions.size());
    for (std::size_t p = 0; p < positions.size(); ++p) {
        const int length = packer.Pack(positions[p]);
        std::copy(packer.Bytes(), packer.Bytes() + length,
                  keys.begin() + static_cast<std::ptrdiff_t>(32 * p));
    }
    vqchess::TGenerator position;
    std::size_t i = 0;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        bytes += unpacker.Unpack(&keys[32 * i], 32, position);
        benchmark::DoNotOptimize(position.BoardBlock());
        if (++i == positions.size()) i = 0;
    }
    state.counters["positions/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["key bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UnpackPosition)->ArgName("compact")->Arg(1)->Arg(0)->Iterations(kPositions);

}  // namespace

// Reading records of a 64 MB disk file (warm in the page cache): one record
// at a time through the read buffer, in blocks straight from the file, and
// one record at a time at random places. bench/peers/storage_bench.sh sets the
// figures beside dd reading the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/TArray.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"

namespace {

using namespace vqdb;

constexpr std::int32_t kRecordSize = 64;
constexpr std::int32_t kRecords = 1 << 20;

// The file, made once; its name for the comparison script.
const std::string& RecordFile() {
    static const std::string name = [] {
        std::string file = TempDirectory() + "/records.bin";
        TArray array(TDiskFile::OpenNamed(0, file, kAccessReadWrite, kShareNone), kRecordSize);
        std::vector<std::uint8_t> block(std::size_t(kRecordSize) * 1024);
        for (std::int32_t r = 0; r < kRecords; r += 1024) {
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(r + i);
            array.File().WriteAt(r, block.data(), 1024);
        }
        array.Close();
        return file;
    }();
    return name;
}

void BM_RecordArraySequentialBuffered(benchmark::State& state) {
    TArray array(TBufArray::Create(TDiskFile::OpenNamed(-1, RecordFile(), kAccessRead, kShareRead),
                                   static_cast<std::uint32_t>(state.range(0)),
                                   static_cast<std::uint32_t>(state.range(0))),
                 kRecordSize);
    std::uint8_t record[kRecordSize];
    std::uint64_t sum = 0;
    for (auto _ : state) {
        array.File().SetPosition(0);
        for (std::int32_t r = 0; r < kRecords; ++r) {
            array.File().Read(record, 1);
            sum += record[r & 63];
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kRecords * kRecordSize);
}
BENCHMARK(BM_RecordArraySequentialBuffered)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RecordArraySequentialBlocks(benchmark::State& state) {
    TArray array(TDiskFile::OpenNamed(-1, RecordFile(), kAccessRead, kShareRead), kRecordSize);
    const auto block = static_cast<std::int32_t>(state.range(0));
    std::vector<std::uint8_t> buffer(std::size_t(block) * kRecordSize);
    for (auto _ : state) {
        for (std::int32_t r = 0; r < kRecords; r += block)
            array.Read(r, buffer.data(), static_cast<std::uint32_t>(block));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kRecords * kRecordSize);
}
BENCHMARK(BM_RecordArraySequentialBlocks)->Arg(1)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_RecordArrayRandom(benchmark::State& state) {
    TArray array(TDiskFile::OpenNamed(-1, RecordFile(), kAccessRead, kShareRead), kRecordSize);
    std::uint8_t record[kRecordSize];
    std::uint32_t x = 12345;
    for (auto _ : state) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        array.Read(static_cast<std::int32_t>(x & (kRecords - 1)), record, 1);
        benchmark::DoNotOptimize(record);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kRecordSize);
    state.SetItemsProcessed(std::int64_t(state.iterations()));
}
BENCHMARK(BM_RecordArrayRandom);

}  // namespace

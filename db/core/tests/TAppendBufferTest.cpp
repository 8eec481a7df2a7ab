// The write-behind append buffers: elements reach their files in order
// across flushes of small capacities, positions count what is waiting, runs
// longer than the capacity and than one transfer are split, a channel of
// the wrong element size is refused, and a flush that fails part of the way
// writes nothing twice.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "db/core/MessageTable.h"
#include "db/core/TAppendBuffer.h"
#include "db/core/TArray.h"
#include "db/core/TMemoryFile.h"
#include "db/core/tests/StorageTestSupport.h"

namespace vqdb::test {
namespace {

// Drives the append buffers over TArray objects, held in memory or in a file that can refuse
// writes, and compares what reached the arrays with what was appended. A channel binds a buffer to
// one array; bytes wait in the channel until it fills, Flush is called or Close writes the rest,
// so file contents are checked after Close. The first test runs a byte buffer and a dword buffer
// side by side, and the second breaks a flush between two pieces and then resumes it.
std::unique_ptr<TArray> MemoryArray(std::uint16_t recordSize, std::int32_t count = 0) {
    auto file = TMemoryFile::Create(count);
    file->AutoExtend(1);
    return std::make_unique<TArray>(std::move(file), recordSize);
}

TEST(TAppendBuffer, ChannelsAppendInOrderAcrossFlushes) {
    auto bytes = MemoryArray(1, 2);
    auto other = MemoryArray(1);
    auto words = MemoryArray(4);
    TByteAppendBuffer data;
    TDwordAppendBuffer addresses;
    data.Init(2);
    addresses.Init(1);
    EXPECT_EQ(data.AddChannel(*bytes, 3), 0);
    EXPECT_EQ(data.AddChannel(*other, 100000), 1);
    EXPECT_EQ(addresses.AddChannel(*words, 2), 0);

    // 200,000 bytes in one call: longer than the channel and than a transfer.
    std::vector<std::uint8_t> run(200000);
    // The bytes count up and wrap at 256, so a piece lost or out of place shows up in the
    // comparison below.
    std::iota(run.begin(), run.end(), std::uint8_t{0});
    data.Append(1, run.data(), static_cast<std::int32_t>(run.size()));
    for (std::int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(data.Position(0), 2 + i) << "the file's two bytes, then what is waiting";
        // Position is read before the byte is appended, so each stored address is the record where
        // that byte will land: 2 for the first, 8 for the seventh.
        addresses.Append(0, static_cast<std::int32_t>(data.Position(0)));
        const std::uint8_t b = static_cast<std::uint8_t>(0x40 + i);
        data.Append(0, &b, 1);
    }
    // Seven single bytes went through a channel of three: the file's 2 plus 6 flushed make 8, and
    // the seventh still waits until Close.
    EXPECT_EQ(bytes->Count(), 8) << "two flushes of three";
    EXPECT_EQ(addresses.Position(0), 7);
    data.Close();
    addresses.Close();

    ASSERT_EQ(bytes->Count(), 9);
    std::vector<std::uint8_t> got(9);
    bytes->Read(0, got.data(), 9);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{0, 0, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46}));
    ASSERT_EQ(other->Count(), 200000);
    std::vector<std::uint8_t> back(run.size());
    other->Read(0, back.data(), static_cast<std::uint32_t>(back.size()));
    EXPECT_EQ(back, run);
    ASSERT_EQ(words->Count(), 7);
    std::vector<std::int32_t> entries(7);
    words->Read(0, entries.data(), 7);
    EXPECT_EQ(entries, (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(data.Channels(), 0) << "closing drops the channels";

    TDwordAppendBuffer wrong;
    // The array holds one-byte records and this buffer writes four-byte elements, so the channel
    // is refused.
    EXPECT_EQ(ErrorOf([&] { wrong.AddChannel(*bytes, 10); }), 535u);
    EXPECT_EQ(ErrorOf([&] { data.Append(0, run.data(), 1); }), 517u) << "no channel after closing";
}

// Bytes in memory; writes fail while `fail` is set.
class TRefusingFile final : public TArrayFile {
public:
    bool fail = false;
    std::vector<std::uint8_t> bytes;

    // Only stored: the methods below use record numbers directly as byte offsets, so this file
    // suits arrays of one-byte records.
    void SetRecordSize(std::uint16_t size) override { recordSize_ = size; }
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override {
        CheckRead(record, n);
        std::copy_n(bytes.data() + record, n, static_cast<std::uint8_t*>(buffer));
    }
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override {
        // Refuses before anything is touched, so a failed write leaves both the bytes and the
        // count as they were.
        if (fail) FatalError(Err::ArrayErrorWritingFile);
        const auto* from = static_cast<const std::uint8_t*>(buffer);
        if (bytes.size() < static_cast<std::size_t>(record) + n)
            bytes.resize(static_cast<std::size_t>(record) + n);
        std::copy_n(from, n, bytes.data() + record);
        count_ = static_cast<std::int32_t>(bytes.size());
        // Counts down after a successful write: with failAfter at 1 this write stands and the next
        // one throws. At 0 the countdown is off, so clearing `fail` later is enough to let writes
        // through again.
        fail = failAfter > 0 && --failAfter == 0;
    }
    void Flush() override {}
    std::int32_t PreferredBlock() override { return 0; }
    std::int64_t Capacity() override { return 1 << 30; }
    void Resize(std::int32_t delta) override {
        bytes.resize(static_cast<std::size_t>(count_ + delta));
        count_ += delta;
    }
    int failAfter = 0;
};

TEST(TAppendBuffer, AFlushFailingPartOfTheWayWritesNothingTwice) {
    auto owned = std::make_unique<TRefusingFile>();
    // The array takes ownership of the file; this reference stays usable because the array lives
    // to the end of the test.
    TRefusingFile& file = *owned;
    TArray array(std::move(owned), 1);
    TByteAppendBuffer data;
    data.Init(1);
    // The channel is larger than the 150,000 bytes appended, so nothing is written before the
    // explicit Flush.
    data.AddChannel(array, 200000);
    std::vector<std::uint8_t> run(150000);
    std::iota(run.begin(), run.end(), std::uint8_t{7});
    data.Append(0, run.data(), static_cast<std::int32_t>(run.size()));

    file.failAfter = 1;  // the first piece is written, the second refused
    EXPECT_EQ(ErrorOf([&] { data.Flush(0); }), Number(Err::ArrayErrorWritingFile));
    ASSERT_GT(file.bytes.size(), 0u);
    ASSERT_LT(file.bytes.size(), run.size());
    // If the first piece held p bytes, the file has p and the channel still holds 150,000 - p, so
    // the sum is unchanged by the failure.
    EXPECT_EQ(data.Position(0), static_cast<std::int64_t>(run.size())) << "written and waiting";

    file.fail = false;
    data.Close();
    // Comparing whole vectors checks the length too: a first piece written again would make the
    // file longer than the run.
    EXPECT_EQ(file.bytes, run) << "the retry goes on behind the written piece";
}

}  // namespace
}  // namespace vqdb::test

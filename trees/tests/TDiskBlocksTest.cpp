/*
 * Tests a block file on disk: a 128-byte header followed by records whose lengths are padded to
 * multiples of 64 bytes. The usual path is to create or open a file, write through the object,
 * close it, and then read the raw bytes back by path, so the checks see what reached the disk and
 * not what the object reports. Expected values are worked out apart from the class, as literal
 * offsets, as an XOR over raw words, or by a small in-memory model that repeats each write.
 */
#include "trees/TDiskBlocks.h"

#include "testing/Files.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using vqtrees::EDiskBlocksError;
using vqtrees::TBlockClass;
using vqtrees::TDiskBlocks;

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so no test shares the folder object with another.
class DiskBlocks : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return folder / name; }

    static std::string Contents(const std::string& path) { return vqtesting::ReadText(path); }
    static void Store(const std::string& path, const std::string& bytes) {
        vqtesting::WriteText(path, bytes);
    }

    vqtesting::TempFolder folder{"blocks"};
};

TEST_F(DiskBlocks, RecordsArePaddedWithAToSixtyFourBytes) {
    TDiskBlocks f;
    ASSERT_EQ(f.CreateNew(Path("a.elm")), 0);
    EXPECT_EQ(f.FileEnd(), 128);
    f.WriteAt(128, "0123456789", 10);
    // 10 bytes at 128 take one whole block: 54 bytes of padding bring the end to 128 + 64 = 192.
    EXPECT_EQ(f.GetFileSize(), 192);
    f.WriteAt(192, std::string(64, 'x').data(), 64);
    EXPECT_EQ(f.GetFileSize(), 256) << "a 64-byte record gets no padding";
    f.Close();
    const std::string bytes = Contents(Path("a.elm"));
    EXPECT_EQ(bytes.substr(128, 10), "0123456789");
    EXPECT_EQ(bytes.substr(138, 54), std::string(54, 'A'));
    EXPECT_EQ(bytes.substr(192), std::string(64, 'x'));
}

TEST_F(DiskBlocks, AGapBeforeARecordIsFilledWithRunsOfO) {
    TDiskBlocks f;
    ASSERT_EQ(f.CreateNew(Path("b.elm")), 0);
    f.WriteAt(128, std::string(100, 'r').data(), 100);
    ASSERT_EQ(f.GetFileSize(), 256);
    // The file ends at 256 here, so the gap up to 1024 is 768 bytes, exactly 12 runs.
    f.WriteAt(1024, "end", 3);
    f.WriteAt(2000, "odd", 3);  // 1088..1984: 14 runs, then 16 unwritten bytes
    f.Close();
    const std::string bytes = Contents(Path("b.elm"));
    EXPECT_EQ(bytes.substr(228, 28), std::string(28, 'A'));
    EXPECT_EQ(bytes.substr(256, 12 * 64), std::string(12 * 64, 'O'));
    EXPECT_EQ(bytes.substr(1024, 3), "end");
    EXPECT_EQ(bytes.substr(1088, 14 * 64), std::string(14 * 64, 'O'));
    EXPECT_EQ(bytes.substr(1984, 16), std::string(16, '\0'));
    // Padding counts from the record's own start, not from a 64-byte grid in the file: 3 bytes at
    // 2000 end at 2000 + 64 = 2064.
    EXPECT_EQ(bytes.size(), 2064u);
}

TEST_F(DiskBlocks, AllocationOnlyMovesTheFileEnd) {
    TDiskBlocks f;
    ASSERT_EQ(f.CreateNew(Path("c.elm")), 0);
    EXPECT_EQ(f.AllocateSpace(1).address, 128);
    EXPECT_EQ(f.AllocateSpace(64).address, 192);
    // 65 bytes need two blocks, which moves the end from 256 to 384.
    const auto a = f.AllocateSpace(65);
    EXPECT_EQ(a.address, 256);
    EXPECT_FALSE(a.takenFromFreeSpace);
    EXPECT_EQ(f.FileEnd(), 384);
    f.FreeSpace(256, 65);
    EXPECT_EQ(f.AllocateSpace(0).address, 384) << "freed space is not reused";

    // Last class first, records of a class in increasing order.
    std::vector<int32_t> addresses(5, -1);
    // Each entry is a record size and a half-open range of indexes into addresses. Starting at
    // 384, the 200-byte record takes 256 bytes, the two 10-byte ones sit at 640 and 704, and the
    // two 100-byte ones at 768 and 896, which leaves the end at 1024.
    const TBlockClass classes[] = {{100, 0, 2}, {10, 2, 4}, {200, 4, 5}};
    f.AllocateBlocks(addresses, classes);
    EXPECT_EQ(addresses, (std::vector<int32_t>{768, 896, 640, 704, 384}));
    EXPECT_EQ(f.FileEnd(), 1024);
    EXPECT_EQ(f.GetFileSize(), 128) << "allocation writes nothing";
    // Index 5 lies beyond the five addresses, so the range must be refused.
    const TBlockClass outside[] = {{10, 3, 6}};
    EXPECT_THROW(f.AllocateBlocks(addresses, outside), std::out_of_range);
}

TEST_F(DiskBlocks, HeaderAndFileEndSurviveReopening) {
    {
        TDiskBlocks f;
        ASSERT_EQ(f.CreateNew(Path("d.elm")), 0);
        f.WriteAt(128, "data", 4);
        // Every header byte gets a nonzero value, 1 to 128, so a lost or cleared byte shows up
        // after reopening. With no checksum row set, bytes 12 to 15 are expected back as zero.
        for (int i = 0; i < 128; ++i) f.Header()[i] = static_cast<uint8_t>(i + 1);
        f.Close();
    }
    TDiskBlocks f;
    f.Open(Path("d.elm"), false);
    EXPECT_EQ(f.FileEnd(), 192);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(f.Header()[i], (i >= 12 && i < 16) ? 0 : i + 1) << "header byte " << i;
    char back[4];
    f.ReadAt(128, back, 4);
    EXPECT_EQ(std::string(back, 4), "data");
    // The file ends at 192, so a 4-byte read at 190 would run two bytes over.
    EXPECT_THROW(f.ReadAt(190, back, 4), EDiskBlocksError) << "reading past the end";
}

TEST_F(DiskBlocks, ReadOnlyCloseWritesNothingAndTemporaryCloseLeavesNoFile) {
    TDiskBlocks w;
    ASSERT_EQ(w.CreateNew(Path("e.elm")), 0);
    w.Header()[40] = 7;
    w.Close();
    const std::string before = Contents(Path("e.elm"));

    TDiskBlocks r;
    r.Open(Path("e.elm"), true);
    EXPECT_EQ(r.Header()[40], 7);
    // The header in memory can still be changed on a read-only file. None of the calls below may
    // throw, and none may alter the file.
    r.Header()[40] = 9;
    r.SetChecksumRow(1);
    r.WriteAt(128, "ignored", 7);
    r.FlushHeader();
    r.Close();
    EXPECT_EQ(Contents(Path("e.elm")), before);

    TDiskBlocks t;
    ASSERT_EQ(t.CreateTemporary(Path("t.elm")), 0);
    t.WriteAt(128, "x", 1);
    EXPECT_TRUE(fs::exists(Path("t.elm")));
    t.Close();
    EXPECT_FALSE(fs::exists(Path("t.elm")));
    {
        // No Close() here: leaving the scope has to remove the file by itself.
        TDiskBlocks dropped;
        ASSERT_EQ(dropped.CreateTemporary(Path("u.elm")), 0);
    }
    EXPECT_FALSE(fs::exists(Path("u.elm"))) << "a temporary file is erased when the object goes";
}

// One object goes through all the failures, which shows that each leaves it closed and fit for
// another attempt. Open() reports by throwing, while the two create calls return -1.
TEST_F(DiskBlocks, FailuresAreTypedErrorsOrMinusOne) {
    TDiskBlocks f;
    try {
        f.Open(Path("missing.elm"), true);
        FAIL() << "opening a missing file must throw";
    } catch (const EDiskBlocksError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_EQ(e.FileName(), Path("missing.elm"));
    }
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.CreateNew(Path("no/such/folder.elm")), -1);
    EXPECT_EQ(f.CreateTemporary(Path("no/such/folder.elm")), -1);
    EXPECT_FALSE(f.IsOpen());

    Store(Path("short.elm"), std::string(100, 'h'));
    EXPECT_THROW(f.Open(Path("short.elm"), false), EDiskBlocksError) << "a file shorter than its header";
    EXPECT_FALSE(f.IsOpen());
    EXPECT_THROW(f.ReadAt(0, nullptr, 0), EDiskBlocksError) << "no file open";
}

// Writes a file of the given size whose bytes after the header come from rng.
std::string SampleFile(size_t size, std::mt19937& rng) {
    std::string bytes(size, '\0');
    for (size_t i = 128; i < size; ++i) bytes[i] = static_cast<char>(rng());
    return bytes;
}

// Reads a little-endian word, highest byte first: bytes 04 03 02 01 give 0x01020304. The cast to
// uint8_t keeps a negative char from spreading sign bits into the result.
uint32_t WordAt(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return v;
}

TEST_F(DiskBlocks, SampleChecksumOfRowOne) {
    std::mt19937 rng(7);
    const std::string bytes = SampleFile(5000, rng);
    Store(Path("s.elm"), bytes);
    uint32_t expected = 0;
    // These are word indexes counted from the end of the header; the last, 924, is at byte 128 + 4
    // * 924 = 3824.
    for (int index : {8, 67, 104, 143, 223, 250, 267, 331, 349, 497, 591, 678, 756, 802, 866, 924})
        expected ^= WordAt(bytes, 128 + 4 * static_cast<size_t>(index));

    TDiskBlocks f;
    f.Open(Path("s.elm"), false);
    EXPECT_EQ(f.SampleChecksum(1), expected);
    EXPECT_NE(expected, 0u);
    EXPECT_EQ(f.SampleChecksum(2), 0u) << "only row 1 exists";
    // SampleFile leaves the header zero, so the stored checksum is 0 and cannot match the nonzero
    // expected value.
    EXPECT_FALSE(f.VerifyChecksum(1));
    f.SetChecksumRow(1);
    f.Close();
    EXPECT_EQ(WordAt(Contents(Path("s.elm")), 12), expected) << "flush stamps bytes 12..15";

    f.Open(Path("s.elm"), false);
    EXPECT_TRUE(f.VerifyChecksum(1));
    const uint32_t changed = 0x01020304;
    // Word 923 is not sampled itself. The 4 bytes at 3820 are padded up to 3884, which overwrites
    // words 924 to 938 with 'A', even though this is inside the existing file.
    f.WriteAt(128 + 4 * 923, &changed, 4);  // pads the rest of its block, word 924 among it
    EXPECT_FALSE(f.VerifyChecksum(1));
    // Row 0 turns the stamp off, so closing writes zero over the earlier checksum.
    f.SetChecksumRow(0);
    f.Close();
    EXPECT_EQ(WordAt(Contents(Path("s.elm")), 12), 0u);

    const struct {
        size_t size;
        bool zero;
    } small[] = {{4223, false}, {4224, true}, {128, false}};
    // The sample needs 4096 bytes after the header, 4224 in all. One byte less gives 0 whatever
    // the contents, and a full-sized file of zeros gives 0 because its words XOR to nothing.
    for (auto c : small) {
        std::string b = c.zero ? std::string(c.size, '\0') : SampleFile(c.size, rng);
        Store(Path("z.elm"), b);
        f.Open(Path("z.elm"), true);
        EXPECT_EQ(f.SampleChecksum(1), 0u) << "size " << c.size;
        f.Close();
    }
}

TEST_F(DiskBlocks, LibraryFlavourLeavesTheHeaderAsTheOwnerSetIt) {
    std::mt19937 rng(11);
    Store(Path("l.elm"), SampleFile(4300, rng));
    TDiskBlocks f(TDiskBlocks::TFlavor::Library);
    f.Open(Path("l.elm"), false);
    // The file is long enough for a checksum and row 1 is set, yet closing must keep the owner's
    // bytes 0xEC to 0xEF.
    f.SetChecksumRow(1);
    for (int i = 12; i < 16; ++i) f.Header()[i] = static_cast<uint8_t>(0xE0 + i);
    f.Close();
    const std::string bytes = Contents(Path("l.elm"));
    for (int i = 12; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t>(bytes[i]), 0xE0 + i) << "header byte " << i;
}

// The file a series of writes should leave: gaps before a write filled
// with runs of 'O' (an odd rest left zero), a record padded with 'A' to a
// multiple of 64 bytes.
void ModelWrite(std::string& file, int32_t address, const std::string& data) {
    const auto at = static_cast<size_t>(address);
    if (file.size() < at) {
        // Integer division keeps whole runs only: a gap of 912 bytes gets 14 runs, and the next
        // line adds the last 16 bytes as zeros.
        file.append((at - file.size()) / 64 * 64, 'O');
        file.resize(std::max(file.size(), at), '\0');
    }
    const size_t end = at + (data.size() + 63) / 64 * 64;
    // Grows the file only; a rewrite inside it must not cut off what follows.
    if (file.size() < end) file.resize(end, '\0');
    file.replace(at, data.size(), data);
    // Padding replaces old bytes too: 70 bytes at 128 fill 198 to 255 with 'A', whatever was
    // there.
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(at + data.size()),
              file.begin() + static_cast<std::ptrdiff_t>(end), 'A');
}

TEST_F(DiskBlocks, WritesInAnyOrderLeaveTheBytesOfTheModel) {
    // Rewrites inside the file, appends at its end and past it, lengths on
    // and off the 64-byte grid, across a close and an open; the size the
    // file object keeps must agree with the file's.
    std::mt19937 random(7);
    std::string model(128, '\0');
    for (int round = 0; round < 2; ++round) {
        TDiskBlocks f;
        if (round == 0)
            ASSERT_EQ(f.CreateNew(Path("m.elm")), 0);
        else
            f.Open(Path("m.elm"), false);
        for (int i = 0; i < 300; ++i) {
            const auto size = static_cast<int32_t>(f.GetFileSize());
            // About a third of the writes start at the end or up to 39 blocks past it, half of
            // those 16 bytes further on. The rest start on the grid from 128 and never past the
            // end; with only the header present, (128 - 64) / 64 = 1 keeps the modulus above zero
            // and gives address 128.
            const int32_t address =
                random() % 3 == 0
                    ? size + 64 * static_cast<int32_t>(random() % 40) +
                          static_cast<int32_t>(random() % 2) * 16
                    : 128 + 64 * static_cast<int32_t>(random() % static_cast<uint32_t>((size - 64) / 64));
            const auto length =
                static_cast<int32_t>(random() % 3 == 0 ? 64 * (1 + random() % 4) : 1 + random() % 300);
            // Lower-case data cannot be mistaken for the 'A' and 'O' filler.
            const std::string data(static_cast<size_t>(length), static_cast<char>('a' + i % 26));
            f.WriteAt(address, data.data(), length);
            ModelWrite(model, address, data);
            // Checking after each write names the first one that goes wrong, before later writes
            // can hide it.
            ASSERT_EQ(f.GetFileSize(), static_cast<int64_t>(model.size())) << "write " << i;
        }
        f.Close();
        std::string bytes = Contents(Path("m.elm"));
        ASSERT_EQ(bytes.size(), model.size());
        // The model does not predict the header, so only the bytes after it are compared.
        EXPECT_EQ(bytes.substr(128), model.substr(128)) << "round " << round;
        model.replace(0, 128, bytes.substr(0, 128));
    }
}

}  // namespace

// Record arrays on every backing store, the range operations against a
// plain model, the buffered window, the container member view and the
// share modes of disk files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "db/core/FileUtils.h"
#include "db/core/TArray.h"
#include "db/core/TBufArray.h"
#include "db/core/TCachedFile.h"
#include "db/core/TContainerMemberFile.h"
#include "db/core/TDiskFile.h"
#include "db/core/TMemoryFile.h"
#include "db/core/TVolumeContainer.h"
#include "db/core/tests/StorageTestSupport.h"

namespace vqdb {
namespace {

using test::ErrorOf;
using test::ReportOf;
using test::ScratchFolder;

// Records are filled from an id: id 0 is all zero bytes.
std::vector<std::uint8_t> RecordBytes(std::uint32_t id, std::uint16_t size) {
    // The vector starts as zeros and id 0 leaves it so, which lets id 0 stand for the records a
    // resize or a gap adds. A nonzero id gives bytes 7 apart, so id 1 at size 3 is 131, 138, 145.
    // The id >> 8 term keeps ids 256 apart different: id 257 would also start with 131, but starts
    // with 132.
    std::vector<std::uint8_t> bytes(size);
    if (id != 0)
        for (std::size_t j = 0; j < size; ++j)
            bytes[j] = static_cast<std::uint8_t>(id * 131 + j * 7 + (id >> 8));
    return bytes;
}

// One way of storing an array. The name goes into failure messages, and make must return a file
// that accepts a write at its end, since Modelled fills its arrays that way from empty.
struct StoreKind {
    const char* name;
    // A new array file of `count` records, auto-extend on.
    std::function<std::unique_ptr<TArrayFile>(std::int32_t count)> make;
};

// The small windows and caches are there to make the range operations cross their edges. The order
// matters a little: the model test pairs each store with the next one in this table, and the last
// with the first.
const StoreKind kStores[] = {
    {"memory",
     [](std::int32_t count) -> std::unique_ptr<TArrayFile> {
         // A memory file refuses to grow by a write until AutoExtend(1) is called, unlike the disk
         // file, which is returned as it was opened.
         auto file = TMemoryFile::Create(count);
         file->AutoExtend(1);
         return file;
     }},
    {"disk",
     [](std::int32_t count) -> std::unique_ptr<TArrayFile> {
         return TDiskFile::OpenNamed(count, "", kAccessReadWrite, kShareNone);
     }},
    {"buffered",
     [](std::int32_t count) -> std::unique_ptr<TArrayFile> {
         // A window of 7 records is much shorter than the 30 or 40 records the model test starts
         // with, so one operation has to move it several times.
         return TBufArray::Create(TDiskFile::OpenNamed(count, "", kAccessReadWrite, kShareNone), 7, 3);
     }},
    {"buffered memory",
     [](std::int32_t count) -> std::unique_ptr<TArrayFile> {
         // Here the window can hold the whole starting array of 40 records. Extension is switched
         // on through the wrapper and not on the memory file inside it.
         auto file = TBufArray::Create(TMemoryFile::Create(count), 40, 40);
         file->AutoExtend(1);
         return file;
     }},
    {"cached",
     [](std::int32_t count) -> std::unique_ptr<TArrayFile> {
         // The cache keeps at most 9 records, so longer arrays are split between memory and the
         // disk file, and ranges run across that border.
         return std::make_unique<TCachedFile>(TDiskFile::OpenNamed(count, "", kAccessReadWrite, kShareNone),
                                              9, false);
     }},
    {"volume entry",
     [](std::int32_t count) -> std::unique_ptr<TArrayFile> {
         // Both statics last for the whole run. The volume is made by the first call and outlives
         // the arrays stored in it, and the counter gives each entry its own name, so arrays
         // living at the same time do not share one.
         static TVolumeContainer volume(TempDirectory() + "/stores.vol", 0, true);
         static int files = 0;
         return TVolumeEntryFile::Open(count, "file" + std::to_string(files++), volume, 0);
     }},
};

// An array and the ids its records should hold.
struct Modelled {
    // Operations are applied to the array and to ids separately, and Check then compares the two.
    // A test that changes one side must change the other in the same way.
    TArray array;
    std::vector<std::uint32_t> ids;

    // The file starts empty and each write lands exactly at the current end, so building the array
    // already exercises extension by one record at a time.
    Modelled(const StoreKind& kind, std::uint16_t size, std::vector<std::uint32_t> start)
        : array(kind.make(0), size), ids(std::move(start)) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto bytes = RecordBytes(ids[i], size);
            array.File().WriteAt(static_cast<std::int32_t>(i), bytes.data(), 1);
        }
    }

    // The ASSERT macros return from this function only. A caller that must stop at the first
    // mismatch has to look at HasFatalFailure itself.
    void Check(const std::string& step) {
        // The count is compared first, so that the read of ids.size() records below stays inside
        // the array.
        ASSERT_EQ(array.Count(), static_cast<std::int32_t>(ids.size())) << step;
        const std::uint16_t size = array.RecordSize();
        std::vector<std::uint8_t> all(ids.size() * size);
        // An empty array is not read, since data() of an empty vector may be null.
        if (!ids.empty()) array.Read(0, all.data(), static_cast<std::uint32_t>(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto want = RecordBytes(ids[i], size);
            ASSERT_EQ(std::memcmp(all.data() + i * size, want.data(), size), 0)
                << step << ": record " << i << " should be id " << ids[i];
        }
    }
};

// Returns n consecutive ids, so Ids(1000, 30) is 1000 to 1029.
std::vector<std::uint32_t> Ids(std::uint32_t first, std::size_t n) {
    std::vector<std::uint32_t> ids(n);
    std::iota(ids.begin(), ids.end(), first);
    return ids;
}

// Runs 120 random steps per store and record size. Each step changes the model with plain vector
// operations, does the same through the array and compares every record, so a failure names the
// first step that went wrong.
TEST(RecordArray, RangeOperationsAgreeWithAModelOnEveryStore) {
    // Records of 3 bytes do not line up with power-of-two blocks, and records of 4100 bytes are
    // larger than a 4096-byte page.
    for (const std::uint16_t size : {std::uint16_t(3), std::uint16_t(4100)}) {
        for (std::size_t k = 0; k < std::size(kStores); ++k) {
            const StoreKind& kind = kStores[k];
            const StoreKind& other = kStores[(k + 1) % std::size(kStores)];
            // The starting ids, 1 to 40 here and 1000 to 1029 in the other array, and the 5000s
            // written later do not overlap, so a wrong record shows where it came from.
            Modelled a(kind, size, Ids(1, 40));
            Modelled b(other, size, Ids(1000, 30));
            // The seed is fixed and does not depend on the record size, so a failing step can be
            // repeated and both sizes go through the same operations.
            std::mt19937 random(7 + k);
            // Both bounds are included. The cases rely on that to reach empty ranges, the position
            // just past the last record and full-length ranges.
            auto pick = [&](std::int64_t lo, std::int64_t hi) {
                return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(lo, hi)(random));
            };
            for (int step = 0; step < 120; ++step) {
                // Taken before the step, so all positions picked below refer to the array as it
                // was before the operation.
                const auto count = static_cast<std::int32_t>(a.ids.size());
                const std::string name = std::string(kind.name) + " size " + std::to_string(size) + " step " +
                                         std::to_string(step);
                auto& ids = a.ids;
                std::string op;
                // Records the operation and its arguments before the array call, for the failure
                // message.
                auto describe = [&op](const char* what, std::initializer_list<std::int32_t> args) {
                    op = what;
                    for (const std::int32_t v : args) op += " " + std::to_string(v);
                };
                switch (pick(0, 5)) {
                    case 0: {  // copy within, possibly past the end
                        // The source stays inside the array, but the target may start up to two
                        // records past its end. With 40 records, copying 10 to 42 gives 52, and
                        // records 40 and 41 become zeros. A copy of no records to 42 is also
                        // expected to grow the array to 42.
                        const std::int32_t s = pick(0, count), n = pick(0, count - s), d = pick(0, count + 2);
                        // The source is set aside before the model changes, because the two ranges
                        // may overlap and the copy must deliver the old contents.
                        const std::vector<std::uint32_t> taken(ids.begin() + s, ids.begin() + s + n);
                        if (d + n > count) ids.resize(std::size_t(d + n), 0);
                        std::copy(taken.begin(), taken.end(), ids.begin() + d);
                        describe("copy to, from, n:", {d, s, n});
                        a.array.CopyRange(d, a.array, s, n);
                        break;
                    }
                    case 1: {  // replace from within
                        // Up to 6 records are replaced by up to 9, so a step may grow, shrink or
                        // keep the length, and either range may be empty.
                        const std::int32_t p = pick(0, count), n = pick(0, std::min(count - p, 6));
                        const std::int32_t s = pick(0, count), m = pick(0, std::min(count - s, 9));
                        // The source position counts from the array before the removal, so the
                        // records are taken out before the erase shifts what follows.
                        const std::vector<std::uint32_t> taken(ids.begin() + s, ids.begin() + s + m);
                        ids.erase(ids.begin() + p, ids.begin() + p + n);
                        ids.insert(ids.begin() + p, taken.begin(), taken.end());
                        describe("replace within p, n, s, m:", {p, n, s, m});
                        a.array.ReplaceRange(p, n, a.array, s, m);
                        break;
                    }
                    case 2: {  // replace from the other array
                        const auto others = static_cast<std::int32_t>(b.ids.size());
                        const std::int32_t p = pick(0, count), n = pick(0, std::min(count - p, 6));
                        const std::int32_t s = pick(0, others), m = pick(0, std::min(others - s, 9));
                        ids.erase(ids.begin() + p, ids.begin() + p + n);
                        // The inserted records come from another array, which this step does not
                        // change, so no copy has to be set aside.
                        ids.insert(ids.begin() + p, b.ids.begin() + s, b.ids.begin() + s + m);
                        describe("replace from other p, n, s, m:", {p, n, s, m});
                        a.array.ReplaceRange(p, n, b.array, s, m);
                        break;
                    }
                    case 3: {  // resize a range
                        const std::int32_t p = pick(0, count), n = pick(0, std::min(count - p, 5)),
                                           m = pick(0, 7);
                        // The range keeps its first records and changes at its end. For p = 10,
                        // shrinking from 5 to 2 drops records 12 to 14, and growing from 2 to 5
                        // puts three zero records at 12.
                        if (m < n)
                            ids.erase(ids.begin() + p + m, ids.begin() + p + n);
                        else
                            ids.insert(ids.begin() + p + n, std::size_t(m - n), 0);
                        describe("resize range p, n, m:", {p, n, m});
                        a.array.ResizeRange(p, n, m);
                        break;
                    }
                    case 4: {  // move a range
                        const std::int32_t p = pick(0, count), n = pick(0, count - p);
                        // The limits keep the moved range inside the array: -p takes it to the
                        // start, and count - p - n takes it to the end.
                        const std::int32_t shift = pick(-p, count - p - n);
                        // Moving a range swaps it with the records it passes over. With p = 2, n =
                        // 3 and shift = 4, records 5 to 8 move down to 2 and the range lands at 6.
                        // A shift of 0 takes the other branch, where the rotate changes nothing.
                        if (shift > 0)
                            std::rotate(ids.begin() + p, ids.begin() + p + n, ids.begin() + p + n + shift);
                        else
                            std::rotate(ids.begin() + p + shift, ids.begin() + p, ids.begin() + p + n);
                        describe("move p, n, shift:", {p, n, shift});
                        a.array.MoveRange(p, n, shift);
                        break;
                    }
                    default: {  // one record written with a new id
                        // A position equal to the count is allowed and appends, so this case also
                        // covers extension by one record.
                        const std::int32_t r = pick(0, count);
                        const auto id = static_cast<std::uint32_t>(5000 + step);
                        if (r == count)
                            ids.push_back(id);
                        else
                            ids[std::size_t(r)] = id;
                        describe("write record:", {r});
                        a.array.File().WriteAt(r, RecordBytes(id, size).data(), 1);
                        break;
                    }
                }
                a.Check(name + " (" + op + ")");
                // Without this return the remaining steps would run against a model that no longer
                // matches, and each would report a failure of its own.
                if (::testing::Test::HasFatalFailure()) return;
                // For example, 121 records are cut back to 60 by removing the last 61. The model
                // is cut too, and the next step's Check confirms that both agree.
                if (a.ids.size() > 120) {  // keep it small
                    a.array.ResizeRange(60, static_cast<std::int32_t>(a.ids.size()) - 60, 0);
                    a.ids.resize(60);
                }
            }
            // The second array was only ever a source, so its records must still be the ones it
            // started with, however its window or cache moved while it was read.
            b.Check(std::string(other.name) + " untouched");
        }
    }
}

TEST(RecordArray, OverlappingCopiesTakeTheSourceAsItWas) {
    for (const StoreKind& kind : kStores) {
        Modelled copy(kind, 4, Ids(1, 10));
        // Records 0 to 4 go to 2 to 6. Copying one record at a time from the front would read
        // records already overwritten and give 1 2 1 2 1 2 1 in place of 1 2 1 2 3 4 5.
        copy.array.CopyRange(2, copy.array, 0, 5);
        copy.ids = {1, 2, 1, 2, 3, 4, 5, 8, 9, 10};
        copy.Check(std::string(kind.name) + " copy 5 from 0 to 2");

        Modelled replace(kind, 4, Ids(1, 10));
        // The source, ids 2 to 5, includes the replaced records, ids 4 and 5. They must appear in
        // the inserted part although they are removed, and the count becomes 10 - 2 + 4 = 12.
        replace.array.ReplaceRange(3, 2, replace.array, 1, 4);
        replace.ids = {1, 2, 3, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        replace.Check(std::string(kind.name) + " replace 2 at 3 by 4 from 1");

        Modelled shrink(kind, 4, Ids(1, 10));
        // Removing the last two records leaves nothing after the range to move, which is the edge
        // case of a shrinking resize.
        shrink.array.ResizeRange(8, 2, 0);
        shrink.ids.resize(8);
        shrink.Check(std::string(kind.name) + " resize (8, 2, 0)");
    }
}

TEST(RecordArray, WritingAtTheEndExtendsOnlyWhereAllowed) {
    auto disk = TDiskFile::OpenNamed(10, "", kAccessReadWrite, kShareNone);
    TArray diskArray(std::move(disk), 4);
    // Index 10 is one past the last of 10 records. The disk file takes the write without any
    // AutoExtend call, and the read that follows leaves the position just after record 10.
    diskArray.File().WriteInt32At(10, 77);
    EXPECT_EQ(diskArray.Count(), 11);
    EXPECT_EQ(diskArray.File().ReadInt32At(10), 77);
    EXPECT_EQ(diskArray.File().Position(), 11);

    TArray memory(TMemoryFile::Create(10), 4);
    // A memory file refuses the same write with 517 and must keep its count, so a refused write
    // leaves no half-done extension behind.
    EXPECT_EQ(ErrorOf([&] { memory.File().WriteInt32At(10, 77); }), 517u);
    EXPECT_EQ(memory.Count(), 10);
    EXPECT_EQ(memory.File().ReadInt32At(9), 0) << "a new memory file is zero";
    memory.File().AutoExtend(1);
    // The write skips records 10 and 11, so the file has to add three records and clear the two in
    // between.
    memory.File().WriteInt32At(12, 5);
    EXPECT_EQ(memory.Count(), 13);
    EXPECT_EQ(memory.File().ReadInt32At(11), 0) << "the gap is zero";
    EXPECT_EQ(memory.File().AutoExtend(2), false);
    EXPECT_EQ(memory.File().AutoExtend(7), false);

    // Each row holds a call and the code ErrorOf should report, 0 meaning no error. The array has
    // 13 records here, so index 13 is the first unreadable one and Resize(-14) would leave -1. The
    // copy from diskArray expects 0, as both arrays hold 4-byte records; a copy between different
    // sizes is checked after the loop.
    const struct {
        const char* what;
        std::function<void()> call;
        std::uint32_t code;
    } errors[] = {
        {"read past the end", [&] { memory.File().ReadInt32At(13); }, 517},
        {"negative record", [&] { memory.File().ReadInt32At(-1); }, 517},
        {"lock past the end", [&] { memory.File().LockForward(14); }, 517},
        {"typed read of another size", [&] { memory.File().ReadInt16At(0); }, 535},
        {"copy between record sizes", [&] { memory.CopyRange(0, diskArray, 0, 1); }, 0},
        {"copy from outside the source", [&] { memory.CopyRange(0, memory, 10, 4); }, 517},
        {"seek past the end", [&] { memory.Seek(14); }, 517},
        {"resize below zero", [&] { memory.File().Resize(-14); }, 517},
        {"array from null", [&] { TArray(nullptr, 4); }, 520},
    };
    for (const auto& e : errors) EXPECT_EQ(ErrorOf(e.call), e.code) << e.what;
    // The refused Seek(14) still changed the position, and the later rows do not move it. Code
    // that continues after such an error cannot count on the old position.
    EXPECT_EQ(memory.File().Position(), 14) << "Seek keeps the index it refused";
    TArray bytes(TMemoryFile::Create(1), 1);
    // Here the sizes do differ, 1 byte against 4, and the copy is refused with 535.
    EXPECT_EQ(ErrorOf([&] { bytes.CopyRange(0, memory, 0, 1); }), 535u);
}

// The lengths lie just below, at and well above 65536. A count cut to 16 bits would turn 65536
// into 0 and 200001 into 3393.
TEST(RecordArray, TransfersOfSixtyFourKilobytesAndMoreAreNotCut) {
    for (const StoreKind& kind : kStores) {
        TArray array(kind.make(0), 1);
        for (const std::uint32_t n : {65535u, 65536u, 200001u}) {
            std::vector<std::uint8_t> out(n), in(n);
            // The byte is the top one of the 32-bit product, which wraps by design. The values do
            // not simply repeat every 256 positions, so a piece written at the wrong offset would
            // show.
            for (std::uint32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
            // Each write starts at record 0 and is longer than the one before, so it overwrites
            // the old records and extends the array in a single call.
            array.File().WriteAt(0, out.data(), n);
            array.File().ReadAt(0, in.data(), n);
            EXPECT_EQ(array.File().Position(), static_cast<std::int32_t>(n)) << kind.name;
            EXPECT_TRUE(in == out) << kind.name << " " << n;
        }
        // A whole copy between stores, through every piece size.
        TArray copy(TMemoryFile::Create(0), 1);
        copy.File().AutoExtend(1);
        // Replacing nothing at position 0 of an empty array by a whole array is a full copy, and
        // it ends with the 200001 records of the longest write.
        copy.ReplaceRange(0, 0, array, 0, array.Count());
        std::vector<std::uint8_t> a(200001), b(200001);
        array.Read(0, a.data(), 200001);
        copy.Read(0, b.data(), 200001);
        EXPECT_TRUE(a == b) << kind.name;
    }
}

// Memory blocks read as zeros wherever nothing was written: a first block
// (small, or large enough to come from fresh pages) even where freed dirty
// memory is reused, the records a record-size change or a resize adds, and
// the records a cache adds while the file grows.
TEST(RecordArray, MemoryBlocksStartAsZeros) {
    // A block to test, given as record count and record size; their product is the number of
    // bytes.
    struct TCase {
        const char* name;
        std::int32_t count;
        std::uint16_t size;
    };
    static const TCase kCases[] = {{"small", 10, 4},
                                   {"a page", 1, 4096},
                                   {"two megabytes", 2 << 20, 1},
                                   {"eight megabytes", 1 << 20, 8}};
    const auto allZero = [](const std::vector<std::uint8_t>& v) {
        return std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0; });
    };
    for (const TCase& c : kCases) {
        const std::size_t bytes = std::size_t(c.count) * c.size;
        {
            // The filled vector is freed at the end of this scope, just before a memory file of
            // the same size is made, so the allocator may hand out the same dirty block again.
            std::vector<std::uint8_t> dirty(bytes, 0xA5);
            ASSERT_EQ(dirty[bytes / 2], 0xA5) << c.name;
        }
        TArray array(TMemoryFile::Create(c.count), c.size);
        // The target is filled with ones, so bytes the read fails to deliver are not mistaken for
        // zeros.
        std::vector<std::uint8_t> in(bytes, 1);
        array.Read(0, in.data(), static_cast<std::uint32_t>(c.count));
        EXPECT_TRUE(allZero(in)) << c.name;
        // Written records stay; the records a wider size and a resize add are zeros.
        const std::vector<std::uint8_t> out(c.size, 0x5A);
        array.File().WriteAt(0, out.data(), 1);
        // The number of records must survive the wider size, since the read below asks for count +
        // 3. For the small case, 10 records of 4 bytes become 10 of 8, and the resize makes it 13
        // records, 104 bytes. The written bytes stay first because record 0 starts at offset 0.
        array.File().SetRecordSize(static_cast<std::uint16_t>(c.size * 2));
        array.File().Resize(3);
        std::vector<std::uint8_t> wide(std::size_t(c.count + 3) * c.size * 2, 1);
        array.Read(0, wide.data(), static_cast<std::uint32_t>(c.count + 3));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), wide.begin())) << c.name;
        EXPECT_TRUE(std::all_of(wide.begin() + c.size, wide.end(), [](std::uint8_t b) { return b == 0; }))
            << c.name;
        // A cache over a disk file: its memory copy is zero past what it read.
        ScratchFolder folder;
        // The cache is as large as the final count, so every record stays in memory. Only the
        // first is written; the others come from the resize and have never been in the file.
        TArray cached(
            std::make_unique<TCachedFile>(
                TDiskFile::OpenNamed(0, folder / "cached", kAccessReadWrite, kShareNone), c.count, false),
            c.size);
        cached.File().WriteAt(0, out.data(), 1);
        cached.File().Resize(c.count - 1);
        std::vector<std::uint8_t> back(bytes, 1);
        cached.Read(0, back.data(), static_cast<std::uint32_t>(c.count));
        EXPECT_TRUE(std::equal(out.begin(), out.end(), back.begin())) << c.name;
        EXPECT_TRUE(std::all_of(back.begin() + c.size, back.end(), [](std::uint8_t b) { return b == 0; }))
            << c.name;
        EXPECT_EQ(static_cast<TCachedFile&>(cached.File()).CachedLength(), c.count) << c.name;
    }
}

TEST(RecordArray, ViewsAndStrings) {
    // The six bytes include the zero and the x after it, so the string test has data beyond the
    // text it asks for.
    TArray bytes(TMemoryFile::Create(6), 1);
    bytes.File().WriteAt(0, "Kasp\0x", 6);
    EXPECT_EQ(bytes.ReadString(1, 3).View(), "asp");
    EXPECT_EQ(bytes.File().Position(), 4);
    TArray words(TMemoryFile::Create(4), 2);
    {
        // A direct view of 2-byte records counts in bytes: from record 1 of 4 there are three
        // records left, which is 6 bytes.
        TArrayView view = words.GetDirectView(1);
        EXPECT_EQ(view.RecordSize(), 1);
        EXPECT_EQ(view.Window(), 6u) << "bytes of records 1-3";
        // Sets the low byte of record 1, which was zero, so on a little-endian machine the record
        // reads as 7.
        view.Pointer()[0] = 7;
        // The hold on the records passes to the new view, which then reports the change and ends
        // with the scope.
        TArrayView moved = std::move(view);
        moved.SetModified();
    }
    EXPECT_EQ(words.File().ReadInt16At(1), 7);
    EXPECT_EQ(ErrorOf([&] { words.ReadString(0, 1); }), 535u);
    // A backward lock covers the records before its index, here 0 to 2, yet its pointer is at the
    // lowest of them, the same address a forward lock at 0 gives. The memory file allows both
    // locks at once, which the buffered and cached files refuse.
    TArrayView back = words.LockBackward(3);
    EXPECT_EQ(back.Window(), 3u);
    EXPECT_EQ(back.Pointer(), words.LockForward(0).Pointer());
}

// Checks where the window of 100 records is placed, with 20 given as the second number. The exact
// positions are part of the test, so a change to the placement rule has to change these values
// too.
TEST(RecordArray, BufferedWindowFollowsTheReads) {
    TArray array(TBufArray::Create(TDiskFile::OpenNamed(1000, "", kAccessReadWrite, kShareNone), 100, 20), 4);
    auto& buffered = static_cast<TBufArray&>(array.File());
    EXPECT_EQ(buffered.WindowStart(), 0);
    EXPECT_EQ(buffered.WindowLength(), 100);
    for (std::int32_t i = 0; i < 1000; ++i) buffered.WriteInt32At(i, i * 3);

    EXPECT_EQ(buffered.ReadInt32At(500), 1500);
    // The window is placed to end 20 records after the one asked for: 500 + 20 = 520 is its last
    // record, so it starts at 520 - 99 = 421.
    EXPECT_EQ(buffered.WindowStart(), 421);
    EXPECT_EQ(buffered.WindowLength(), 100);
    // A read without an index continues at the current position, which the read before left at
    // 501, so the value is 501 * 3.
    EXPECT_EQ(buffered.ReadInt32(), 1503);
    EXPECT_EQ(buffered.WindowStart(), 421) << "a hit leaves the window";

    // A read that starts in the window and runs past it.
    std::int32_t run[10];
    // The window ends at record 520, so records 515 to 520 are in it and 521 to 524 have to be
    // fetched from beyond it.
    buffered.ReadAt(515, run, 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(run[i], (515 + i) * 3);

    // Appending at the end of a short window stays in the buffer.
    buffered.ReadInt32At(990);
    // The same rule gives 990 - 79 = 911, but the file ends at record 999, so only 89 of the 100
    // places are filled.
    EXPECT_EQ(buffered.WindowStart(), 911);
    EXPECT_EQ(buffered.WindowLength(), 89);
    // Record 1000 directly follows the window's last record and there is still room, so the window
    // grows by one and need not be moved.
    buffered.WriteInt32At(1000, 42);
    EXPECT_EQ(buffered.Count(), 1001);
    EXPECT_EQ(buffered.WindowLength(), 90);
    array.Close();
}

// Both stores lend out their own buffer and allow one lock at a time. Any second lock, forward or
// backward, must fail with 529 until the first view is released.
TEST(RecordArray, SecondLockReports529) {
    TArray buffered(TBufArray::Create(TMemoryFile::Create(50), 10, 10), 2);
    TArray cached(std::make_unique<TCachedFile>(TMemoryFile::Create(50), 20, false), 2);
    for (TArray* array : {&buffered, &cached}) {
        TArrayView first = array->LockForward(3);
        ASSERT_NE(first.Pointer(), nullptr);
        EXPECT_EQ(ErrorOf([&] { array->LockForward(4); }), 529u);
        EXPECT_EQ(ErrorOf([&] { array->LockBackward(4); }), 529u);
        // The change may be announced before the bytes are written, as long as the view is still
        // held.
        first.SetModified();
        std::memcpy(first.Pointer(), "\x11\x22", 2);
        first.Release();
        // The bytes 0x11 and 0x22 read back as 0x2211 in little-endian order, after the release
        // has ended the lock.
        EXPECT_EQ(array->File().ReadInt16At(3), 0x2211);
        EXPECT_NE(array->LockForward(4).Pointer(), nullptr) << "unlocked again";
    }
    // The cache holds records 0 to 19. A lock outside it gives a null pointer and no error, so
    // callers have to test the pointer.
    EXPECT_EQ(cached.LockForward(20).Pointer(), nullptr) << "past the cached records";
    // The 50 records before the index are all valid, but the lock can only cover what the buffer
    // holds, which is 10.
    TArrayView back = buffered.LockBackward(50);
    EXPECT_EQ(back.Window(), 10u);
}

TEST(RecordArray, CachedFileWritesItsRecordsBackOnFlush) {
    ScratchFolder folder;
    const std::string name = folder / "cached.bin";
    {
        TArray array(std::make_unique<TCachedFile>(
                         TDiskFile::OpenNamed(0, name, kAccessReadWrite, kShareNone), 4, false),
                     4);
        // With a cache of 4, records 0 to 3 stay in memory and 4 to 7 go to the file. Writing
        // those makes the file 32 bytes long, while its first 16 bytes are still zero.
        for (std::int32_t i = 0; i < 8; ++i) array.File().WriteInt32At(i, 100 + i);
        EXPECT_EQ(static_cast<TCachedFile&>(array.File()).CachedLength(), 4);
        EXPECT_EQ(GetFileSizeNamed(name), 32u) << "records past the cache go straight to the file";
        EXPECT_EQ(test::ReadWholeFile(name)[0], 0) << "cached records wait for the flush";
        array.File().Flush();
        EXPECT_EQ(test::ReadWholeFile(name)[0], 100);
        // Written after the flush, so it can reach the file only when the array is destroyed at
        // the end of this scope.
        array.File().WriteInt32At(1, 7);
    }
    TArray reopened(TDiskFile::OpenNamed(-1, name, kAccessRead, kShareRead), 4);
    EXPECT_EQ(reopened.File().ReadInt32At(1), 7) << "written back on destruction";
    EXPECT_EQ(reopened.File().ReadInt32At(7), 107);
}

// Grown by Resize or by writes past the end, a cached file keeps taking
// records into memory while it holds all of them, and its file ends with
// the bytes a plain disk file gets from the same steps.
TEST(RecordArray, CachedFileGrowsInMemoryWithTheFilesBytes) {
    ScratchFolder folder;
    const std::string plainName = folder / "plain.bin", cachedName = folder / "cached.bin";
    // A cache of 0 keeps nothing in memory, 37 can be passed within two steps, and 4000 leaves far
    // more room.
    for (const std::int32_t cache : {0, 37, 4000}) {
        const std::string what = "cache " + std::to_string(cache);
        // Both files are created anew with a count of 0 on each pass, so nothing from the previous
        // cache size remains.
        TArray plain(TDiskFile::OpenNamed(0, plainName, kAccessReadWrite, kShareNone), 2);
        TArray cached(std::make_unique<TCachedFile>(
                          TDiskFile::OpenNamed(0, cachedName, kAccessReadWrite, kShareNone), cache, false),
                      2);
        plain.File().AutoExtend(1);
        std::mt19937 random(static_cast<unsigned>(cache));
        std::vector<std::uint16_t> in(16);
        for (int step = 0; step < 300; ++step) {
            const std::int32_t count = plain.Count();
            if (random() % 4 == 0) {
                // The change lies between -10 and 30. The next line limits a cut to the current
                // count, so the array may become empty but not negative.
                const std::int32_t delta = static_cast<std::int32_t>(random() % 41) - 10;
                const std::int32_t d = std::max(delta, -count);
                plain.File().Resize(d);
                cached.File().Resize(d);
            } else {
                // The start may be up to 19 records past the end, so some writes leave a gap whose
                // contents must match in both files.
                const auto at = static_cast<std::int32_t>(random() % static_cast<unsigned>(count + 20));
                const auto n = static_cast<std::uint32_t>(1 + random() % in.size());
                for (std::uint16_t& v : in) v = static_cast<std::uint16_t>(random());
                plain.File().WriteAt(at, in.data(), n);
                cached.File().WriteAt(at, in.data(), n);
            }
            ASSERT_EQ(cached.Count(), plain.Count()) << what << " step " << step;
            std::vector<std::uint16_t> a(static_cast<std::size_t>(plain.Count())), b(a.size());
            if (!a.empty()) {
                plain.Read(0, a.data(), static_cast<std::uint32_t>(a.size()));
                cached.Read(0, b.data(), static_cast<std::uint32_t>(b.size()));
            }
            ASSERT_EQ(a, b) << what << " step " << step;
        }
        // The cache may hold fewer records than its limit only if the array itself is shorter.
        EXPECT_EQ(static_cast<TCachedFile&>(cached.File()).CachedLength(), std::min(cached.Count(), cache))
            << what;
        // Both arrays are closed before the files are compared, so records still in memory have
        // been written back.
        plain.Close();
        cached.Close();
        EXPECT_EQ(test::ReadWholeFile(cachedName), test::ReadWholeFile(plainName)) << what;
    }
}

// A container of `members` named members, each of `sizes[i]` bytes whose
// byte k is (k + i) & 0xFF, stored in blocks after the header and the maps.
std::vector<std::uint8_t> MakeContainer(const std::vector<std::int32_t>& sizes) {
    // The layout is in blocks of 1024 bytes. Block 0 is the header: the mark at 254, the member
    // count at 260 and entries of 23 bytes from 262. Each member then adds its map and its data
    // blocks. For sizes 10 and 3000 the maps are blocks 1 and 3, and the data are block 2 and
    // blocks 4 to 6.
    std::vector<std::uint8_t> bytes(1024, 0);
    bytes[254] = 'M';
    bytes[260] = static_cast<std::uint8_t>(sizes.size());
    // Stores a 16-bit number, low byte first. It works with offsets into the vector, which stay
    // valid when a later member makes it grow.
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        bytes[at] = static_cast<std::uint8_t>(v);
        bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // Rounded up, so 3000 bytes take 3 blocks and 10 bytes take 1.
        const std::int32_t blocks = (sizes[i] + 1023) / 1024;
        const std::size_t mapBlock = bytes.size() / 1024;
        // A map block has 512 slots of 2 bytes, and its last slot is kept for the number of a
        // second map. One map therefore serves up to 511 data blocks, and 512 or more need two.
        const std::size_t maps = blocks >= 512 ? 2 : 1;
        const std::size_t firstData = mapBlock + maps;
        bytes.resize(bytes.size() + 1024 * (maps + std::size_t(blocks)), 0);
        // Data blocks are stored in reverse order, to test the mapping.
        for (std::int32_t b = 0; b < blocks; ++b) {
            const std::size_t block = firstData + std::size_t(blocks - 1 - b);
            // Blocks 0 to 510 have their slots in the first map, and block 511 goes to slot 0 of
            // the second. A member of 601 blocks has 511 slots in the first and 90 in the second.
            const std::size_t slot =
                b < 511 || blocks < 512 ? mapBlock * 1024 + 2 * b : (mapBlock + 1) * 1024 + 2 * (b - 511);
            put16(slot, static_cast<std::uint32_t>(block));
            // The last block is filled only as far as the size goes. For 3000 bytes it gets 952,
            // and the rest stays zero.
            for (std::int32_t k = 0; k < 1024 && b * 1024 + k < sizes[i]; ++k)
                bytes[block * 1024 + k] = static_cast<std::uint8_t>(b * 1024 + k + i);
        }
        // Links the first map to the second through the slot that the data blocks left free.
        if (maps == 2) put16(mapBlock * 1024 + 2 * 511, static_cast<std::uint32_t>(mapBlock + 1));
        const std::size_t entry = 262 + 23 * i;
        // An entry is the size in 4 bytes, low byte first, the number of the map block in 2, the
        // length of the name in 1, and up to 16 bytes of name.
        for (int k = 0; k < 4; ++k) bytes[entry + k] = static_cast<std::uint8_t>(sizes[i] >> (8 * k));
        put16(entry + 4, static_cast<std::uint32_t>(mapBlock));
        const std::string name = "member" + std::to_string(i);
        bytes[entry + 6] = static_cast<std::uint8_t>(name.size());
        std::memcpy(&bytes[entry + 7], name.data(), name.size());
    }
    return bytes;
}

// The memory file is created at its full length, so the single write fits without extension.
TArray ContainerArray(const std::vector<std::uint8_t>& bytes) {
    TArray container(TMemoryFile::Create(static_cast<std::int32_t>(bytes.size())), 1);
    container.File().WriteAt(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return container;
}

TEST(RecordArray, ContainerMembersReadThroughTheirBlockMaps) {
    // The sizes cover one partly filled block, several blocks, and 601 blocks, which need a second
    // map.
    const std::vector<std::int32_t> sizes = {10, 3000, 600 * 1024 + 17};
    TArray container = ContainerArray(MakeContainer(sizes));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The member reads through the container's own file, so the container is declared before
        // it and outlives it.
        TArray member(std::make_unique<TContainerMemberFile>(container.File(), "member" + std::to_string(i)),
                      1);
        ASSERT_EQ(member.Count(), sizes[i]);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(sizes[i]));
        member.Read(0, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // Mismatches are counted and checked once, since the largest member has 614417 bytes and a
        // check for each would flood the output.
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < bytes.size(); ++k) wrong += bytes[k] != static_cast<std::uint8_t>(k + i);
        EXPECT_EQ(wrong, 0u) << "member " << i;
        // A member view is read-only: a write fails with 513 and a resize with 518.
        EXPECT_EQ(ErrorOf([&] { member.File().WriteInt8At(0, 1); }), 513u);
        EXPECT_EQ(ErrorOf([&] { member.File().Resize(1); }), 518u);
    }
    // The same member can be read with another record size, and its 3000 bytes then count as 1500
    // records.
    TArray words(std::make_unique<TContainerMemberFile>(container.File(), "member1"), 2);
    EXPECT_EQ(words.Count(), 1500);
}

TEST(RecordArray, DamagedContainersAreRefused) {
    // The undamaged container has five blocks: the header, one map and three data blocks. Block
    // number 255, which two of the cases put in, is therefore outside it.
    const auto good = MakeContainer({3000});
    // Each row changes one thing and gives the code expected from opening the named member; 0
    // means it must still open, as with the lower-case mark. The name must match in full, so
    // asking for member does not find member0.
    const struct {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* member;
        std::uint32_t code;
    } cases[] = {
        {"lower-case mark", [](auto& b) { b[254] = 'm'; }, "member0", 0},
        {"no mark", [](auto& b) { b[254] = 'X'; }, "member0", 503},
        {"missing member", [](auto&) {}, "member9", 503},
        {"longer name", [](auto&) {}, "member", 503},
        {"too many entries", [](auto& b) { b[260] = 33; }, "member0", 503},
        {"map block outside", [](auto& b) { b[262 + 4] = 0xFF; }, "member0", 512},
        {"data block outside", [](auto& b) { b[1024] = 0xFF; }, "member0", 512},
        {"negative size", [](auto& b) { b[262 + 3] = 0x80; }, "member0", 512},
        {"short header", [](auto& b) { b.resize(900); }, "member0", 503},
    };
    for (const auto& c : cases) {
        // Each case damages its own copy, so one change cannot hide behind another.
        auto bytes = good;
        c.damage(bytes);
        TArray container = ContainerArray(bytes);
        EXPECT_EQ(
            ErrorOf([&] { TArray(std::make_unique<TContainerMemberFile>(container.File(), c.member), 1); }),
            c.code)
            << c.what;
    }
}

TEST(RecordArray, DiskFilesOpenCreateAndDelete) {
    ScratchFolder folder;
    const std::string name = folder / "records.bin";
    EXPECT_EQ(ErrorOf([] { TDiskFile(-1, "", kAccessRead, kShareRead); }), 502u);
    // The file does not exist yet. A count of -1 asks for an existing file and is reported as OLD;
    // a count of 0 or more creates one and is reported as NEW.
    EXPECT_EQ(ReportOf([&] { TDiskFile(-1, name, kAccessRead, kShareRead); }),
              "Error # 506\nARRAY: Cannot open file\nOLD: " + name);
    EXPECT_EQ(ReportOf([&] { TDiskFile(0, folder / "no/such/folder", kAccessReadWrite, kShareNone); }),
              "Error # 506\nARRAY: Cannot open file\nNEW: " + (folder / "no/such/folder"));
    {
        TArray created(TDiskFile::OpenNamed(3, name, kAccessReadWrite, kShareNone), 8);
        EXPECT_EQ(created.Count(), 3);
        EXPECT_EQ(GetFileSizeNamed(name), 24u);
        EXPECT_EQ(created.File().GetName().View(), name);
        EXPECT_EQ(created.File().PreferredBlock(), 128);
        EXPECT_GT(created.File().Capacity(), 0);
        // Resize takes a change and not a new count, so this leaves 2 records of 8 bytes.
        created.File().Resize(-1);
        EXPECT_EQ(GetFileSizeNamed(name), 16u);
    }
    {
        // The record size is chosen by whoever opens the file. 16 bytes give 5 whole records of 3,
        // and the odd byte is not counted.
        TArray opened(TDiskFile::OpenNamed(-1, name, kAccessRead, kShareRead), 3);
        EXPECT_EQ(opened.Count(), 5) << "16 bytes of 3-byte records";
    }
    std::string temporary;
    {
        TArray scratch(TDiskFile::OpenTemporary(), 1);
        // The name is copied out because the array and its file are gone when it is checked again.
        temporary = scratch.File().GetName().ToStdString();
        EXPECT_TRUE(FileExists(temporary));
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(temporary.rfind(TempDirectory() + "/~~~", 0), 0u) << temporary;
    }
    EXPECT_FALSE(FileExists(temporary)) << "a temporary file goes with its object";
    EXPECT_TRUE(FileExists(name));
}

// A disk file pushes its data to the device (a system sync) when it was
// written or resized since its last push or since it was opened; a push
// with nothing new goes no further, and a temporary file never pushes.
TEST(RecordArray, DiskFilesPushOnlyWhatChangedSinceTheirLastPush) {
    ScratchFolder folder;
    const std::string name = folder / "pushed.bin";
    const std::uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The file is opened a second time below while this object still holds it, so both opens have
    // to allow others to read and write.
    TDiskFile created(0, name, kAccessReadWrite, kShareReadWrite);
    created.SetRecordSize(4);
    std::unique_ptr<TDiskFile> opened;
    TDiskFile temporary(0, "", kAccessReadWrite, kShareNone);
    temporary.SetRecordSize(4);
    // The rows run in order and build on each other. The number is how many syncs the step may
    // cause, counted as a difference.
    const struct {
        const char* what;
        std::function<void()> step;
        std::int64_t pushes;
    } steps[] = {
        {"created, never pushed", [&] { created.Flush(); }, 1},
        {"nothing since", [&] { created.Flush(); }, 0},
        {"a write",
         [&] {
             created.WriteAt(0, bytes, 1);
             created.Flush();
         },
         1},
        {"two flushes after the write's push",
         [&] {
             created.Flush();
             created.Flush();
         },
         0},
        {"two writes, two flushes",
         [&] {
             // Both records become 5 6 7 8. Two writes before a flush still need a single push.
             created.WriteAt(1, bytes + 4, 1);
             created.WriteAt(0, bytes + 4, 1);
             created.Flush();
             created.Flush();
         },
         1},
        {"grown",
         [&] {
             created.Resize(2);
             created.Flush();
         },
         1},
        {"cut",
         [&] {
             created.Resize(-1);
             created.Flush();
         },
         1},
        {"opened again, never pushed by this open",
         [&] {
             opened = std::make_unique<TDiskFile>(-1, name, kAccessReadWrite, kShareReadWrite);
             opened->SetRecordSize(4);
             opened->Flush();
         },
         1},
        {"the new open, nothing since", [&] { opened->Flush(); }, 0},
        {"the new open written",
         [&] {
             // This write goes through the second open only. The next row flushes the first one
             // and expects no push, so each open keeps its own account of what is still to be
             // pushed.
             opened->WriteAt(2, bytes, 1);
             opened->Flush();
         },
         1},
        {"the first open, nothing since its own push", [&] { created.Flush(); }, 0},
        {"a temporary file, written",
         [&] {
             temporary.WriteAt(0, bytes, 2);
             temporary.Flush();
         },
         0},
    };
    for (const auto& s : steps) {
        const std::int64_t before = TDiskFile::SyncsForTests();
        s.step();
        EXPECT_EQ(TDiskFile::SyncsForTests() - before, s.pushes) << s.what;
    }
    // Records 0 and 1 come from the double write. The file grew to four records and was cut to
    // three, and the second open filled record 2.
    EXPECT_EQ(test::ReadWholeFile(name), std::vector<std::uint8_t>({5, 6, 7, 8, 5, 6, 7, 8, 1, 2, 3, 4}));
}

// A disk file with kWritebackBytes written since its last push or early
// write starts writing them to the device; the push still comes, and the
// bytes are the same. A temporary file never writes early.
TEST(RecordArray, DiskFilesStartWritingToTheDeviceEveryFewHundredKilobytes) {
    ScratchFolder folder;
    const std::string name = folder / "early.bin";
    constexpr std::uint32_t kChunk = 64 * 1024;
    // The number of chunks that reach the early-write limit. The rows count on the limit being a
    // whole multiple of the chunk size; otherwise this many chunks would fall just short of it.
    const auto per = static_cast<std::int32_t>(TDiskFile::kWritebackBytes / kChunk);
    // With fewer than two, the rows that stop a chunk short would write nothing.
    ASSERT_GE(per, 2);
    TDiskFile file(0, name, kAccessReadWrite, kShareNone);
    file.SetRecordSize(1);
    TDiskFile temporary(0, "", kAccessReadWrite, kShareNone);
    temporary.SetRecordSize(1);
    std::vector<std::uint8_t> written;
    // Appends chunks at the end of the file. Each is filled with its number, counted from the
    // bytes kept so far, so chunks in the wrong order would show. The temporary file passes null,
    // as its contents are not compared.
    const auto write = [&](TDiskFile& to, std::int32_t chunks, std::vector<std::uint8_t>* kept) {
        for (std::int32_t c = 0; c < chunks; ++c) {
            std::vector<std::uint8_t> chunk(kChunk, static_cast<std::uint8_t>(written.size() / kChunk + 1));
            to.WriteAt(to.Count(), chunk.data(), kChunk);
            if (kept) kept->insert(kept->end(), chunk.begin(), chunk.end());
        }
    };
    // The rows depend on each other. If the limit were 4 chunks, they would write 3, 1, 8, 3 and
    // 3. The fifth must cause no early write although 3 were written before it, because the push
    // in the fourth starts the tally again.
    const struct {
        const char* what;
        std::function<void()> step;
        std::int64_t writebacks, pushes;
    } steps[] = {
        {"a chunk short", [&] { write(file, per - 1, &written); }, 0, 0},
        {"the chunk that makes it", [&] { write(file, 1, &written); }, 1, 0},
        {"twice as much again", [&] { write(file, 2 * per, &written); }, 2, 0},
        {"a chunk short again, then pushed",
         [&] {
             write(file, per - 1, &written);
             file.Flush();
         },
         0, 1},
        {"after the push, a chunk short", [&] { write(file, per - 1, &written); }, 0, 0},
        {"a temporary file",
         [&] {
             write(temporary, 3 * per, nullptr);
             temporary.Flush();
         },
         0, 0},
    };
    for (const auto& s : steps) {
        const std::int64_t writebacks = TDiskFile::WritebacksForTests(), pushes = TDiskFile::SyncsForTests();
        s.step();
        EXPECT_EQ(TDiskFile::WritebacksForTests() - writebacks, s.writebacks) << s.what;
        EXPECT_EQ(TDiskFile::SyncsForTests() - pushes, s.pushes) << s.what;
    }
    // The last row for this file left chunks that were not yet pushed.
    file.Flush();
    EXPECT_EQ(test::ReadWholeFile(name), written);
}

TEST(RecordArray, ShareModesAreKeptByLocks) {
    ScratchFolder folder;
    const std::string name = folder / "shared.bin";
    { TDiskFile(0, name, kAccessReadWrite, kShareNone); }
    const std::uint32_t R = kAccessRead, RW = kAccessReadWrite;
    // A second open must pass two tests: the holder's share mode must allow what it wants to do,
    // and its own share mode must allow what the holder already does. If only its writing is
    // denied, it is opened read-only; anything else is refused.
    const struct {
        std::uint32_t access, share;  // held by the first open
        std::uint32_t wantAccess, wantShare;
        int expect;  // 0 refused (506), 1 opened for writing, 2 fell back to read-only
    } cases[] = {
        {R, kShareRead, R, kShareRead, 2},        // two readers that deny writing
        {R, kShareRead, RW, kShareReadWrite, 2},  // writing is denied, reading is not
        {R, kShareRead, RW, kShareRead, 2},
        {RW, kShareReadWrite, RW, kShareReadWrite, 1},
        {RW, kShareReadWrite, R, kShareRead, 0},  // would deny the holder's writing
        {RW, kShareRead, RW, kShareReadWrite, 2},
        {RW, kShareRead, R, kShareReadWrite, 2},
        {RW, kShareNone, R, kShareReadWrite, 0},
        {R, kShareNone, R, kShareReadWrite, 0},
        {R, kShareReadWrite, RW, kShareReadWrite, 1},
        {R, kShareReadWrite, RW, kShareNone, 0},  // would deny the holder's reading
    };
    for (const auto& c : cases) {
        // The holder and the second open are in the same process, so the locks have to conflict
        // between two opens and not merely between processes. The holder goes at the end of each
        // pass and frees the file for the next row.
        TDiskFile holder(-1, name, c.access, c.share);
        int got = 0;
        try {
            TDiskFile second(-1, name, c.wantAccess, c.wantShare);
            // An open that asked only for reading also gives 2.
            got = second.IsWritable() ? 1 : 2;
        } catch (const fException& e) {
            EXPECT_EQ(e.GetCode(), 506u);
        }
        EXPECT_EQ(got, c.expect) << std::hex << c.access << "/" << c.share << " then " << c.wantAccess << "/"
                                 << c.wantShare;
    }
    // Creating a file that another open denies writing to keeps its contents.
    test::WriteWholeFile(name, {1, 2, 3});
    TDiskFile reader(-1, name, kAccessRead, kShareRead);
    // Creating would empty the file, so the refusal has to come before anything is cut; the size
    // check below confirms that.
    EXPECT_EQ(ErrorOf([&] { TDiskFile(0, name, kAccessReadWrite, kShareNone); }), 506u);
    EXPECT_EQ(GetFileSizeNamed(name), 3u);
}

// Makes every open-file-description lock call of this process fail with
// `error`, as on a file system that keeps no locks; false when the system
// refuses the filter.
bool FailLockCalls(int error) {
    // The filter loads the system call number and jumps to the allowing return unless it is fcntl.
    // It then compares the second argument, the command, with the two lock commands: a match
    // reaches the return with the error, anything else is allowed. The jump numbers count
    // instructions to skip, so adding or moving a line means adjusting them.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fcntl, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),  // low half, little-endian
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_GETLK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // The first call lets a process without privileges install a filter, so it has to come first.
    // A filter cannot be removed again and stays until the process ends.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

TEST(RecordArray, FileSystemsWithoutLocksOpenWithoutShareModes) {
    ScratchFolder folder;
    const std::string name = folder / "nolocks.bin";
    test::WriteWholeFile(name, {1, 2, 3});
    // An exit code apart from 0 and 1, with which the child tells the parent that the filter could
    // not be installed.
    constexpr int kNoFilter = 77;
    for (const int error : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        // In a child, so that the filter stays there.
        const pid_t child = ::fork();
        if (child == 0) {
            if (!FailLockCalls(error)) ::_exit(kNoFilter);
            bool writable = false;
            // The first two opens each share nothing on the same file, so with working locks the
            // second would be refused. Here both must succeed and be writable, and creating a new
            // file must work too.
            const std::uint32_t code = ErrorOf([&] {
                TDiskFile held(-1, name, kAccessReadWrite, kShareNone);
                TDiskFile second(-1, name, kAccessReadWrite, kShareNone);
                TDiskFile created(0, folder / "new.bin", kAccessReadWrite, kShareNone);
                writable = held.IsWritable() && second.IsWritable();
            });
            ::_exit(code == 0 && writable ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code has a meaning only if the child ended by itself, so a crash is reported
        // separately.
        ASSERT_TRUE(WIFEXITED(status)) << "errno " << error;
        if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "no system call filters here";
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "with errno " << error << " from the lock calls, the opens failed";
    }
}

}  // namespace
}  // namespace vqdb

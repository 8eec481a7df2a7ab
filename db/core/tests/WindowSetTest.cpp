// Windows placed in mappings of their files: where a file offers one they
// read what it holds without transfers, elsewhere they are filled as before;
// a file cut while windows lie in its mapping gives zeros or a clear error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "db/core/ErrorCodes.h"
#include "db/core/TArray.h"
#include "db/core/TBufArray.h"
#include "db/core/TDiskFile.h"
#include "db/core/TMemoryFile.h"
#include "db/core/TWindowSet.h"
#include "db/core/tests/StorageTestSupport.h"

namespace vqdb {
namespace {

using test::ErrorOf;
using test::ScratchFolder;

constexpr std::int32_t kBytes = 600000;

std::uint8_t ByteAt(std::int64_t i) {
    return static_cast<std::uint8_t>(i * 7 + i / 251);
}

// A file of kBytes pattern bytes under the name.
void MakeFile(const std::string& name) {
    TArray file(TDiskFile::OpenNamed(0, name, kAccessReadWrite, kShareNone), 1);
    std::vector<std::uint8_t> bytes(kBytes);
    for (std::int32_t i = 0; i < kBytes; ++i) bytes[static_cast<std::size_t>(i)] = ByteAt(i);
    file.File().WriteAt(0, bytes.data(), kBytes);
    file.Close();
}

// The stores a window set may be given over the file under the name.
struct TStore {
    const char* store;
    std::function<std::unique_ptr<TArrayFile>()> open;
    // A buffered write not yet in the file: record 2 reads "P" bytes.
    bool pending;
};

// The pattern bytes in a store that opens empty (one in memory), and the
// store's pending write.
void FillStore(TArray& file, const TStore& c, std::uint16_t size) {
    if (file.Count() == 0) {
        std::vector<std::uint8_t> bytes(kBytes);
        for (std::int32_t i = 0; i < kBytes; ++i) bytes[static_cast<std::size_t>(i)] = ByteAt(i);
        file.File().AutoExtend(1);
        file.File().WriteAt(0, bytes.data(), kBytes / size);
    }
    if (c.pending) file.File().WriteAt(2, "PPPP", 1);
}

std::vector<TStore> Stores(const std::string& name) {
    const auto buffered = [name] {
        return TBufArray::Create(TDiskFile::OpenNamed(-1, name, kAccessReadWrite, kShareRead), 40000, 40000);
    };
    return {
        {"disk file, writers kept out",
         [name] { return TDiskFile::OpenNamed(-1, name, kAccessReadWrite, kShareRead); }, false},
        {"buffer over it, nothing pending", buffered, false},
        {"buffer over it, a write pending", buffered, true},
        {"disk file others may write",
         [name] { return TDiskFile::OpenNamed(-1, name, kAccessRead, kShareReadWrite); }, false},
        {"memory file", [] { return TMemoryFile::Create(0); }, false},
    };
}

TEST(WindowSet, MappedWindowsReadWhatTheFileHolds) {
    ScratchFolder folder;
    const std::string name = folder / "data";
    // Windows filled by copying, by store: all (-1), none, or the first,
    // which reads through the buffer and so writes the pending bytes back.
    const int copiedByStore[] = {0, 0, 1, -1, -1};
    const std::vector<TStore> stores = Stores(name);
    for (std::size_t k = 0; k < stores.size(); ++k) {
        const TStore& c = stores[k];
        const int copied = copiedByStore[k];
        for (const std::uint16_t size : {1, 4}) {
            SCOPED_TRACE(std::string(c.store) + (size == 1 ? ", data windows" : ", address windows"));
            MakeFile(name);
            TArray file(c.open(), size);
            std::vector<std::uint8_t> expected(kBytes);
            for (std::int32_t i = 0; i < kBytes; ++i) expected[static_cast<std::size_t>(i)] = ByteAt(i);
            if (file.Count() == 0) {
                file.File().AutoExtend(1);
                file.File().WriteAt(0, expected.data(), kBytes / size);
            }
            if (c.pending) {
                file.File().WriteAt(2, "PPPP", 1);
                for (std::int32_t k = 0; k < size; ++k)
                    expected[static_cast<std::size_t>(2 * size + k)] = 'P';
            }
            file.Seek(0);
            TDataWindowSet data;
            TAddressWindowSet addresses;
            TWindowSet& set = size == 1 ? static_cast<TWindowSet&>(data) : addresses;
            set.Map(true);
            const std::int32_t w = set.Add(file, size == 1 ? 250000 : 80000);
            // Runs that cross a window's end move it.
            if (size == 1) {
                for (std::int64_t at = 0; at + 1000 <= kBytes; at += 997) {
                    const std::uint8_t* bytes = data.Bytes(w, at, 1000);
                    ASSERT_EQ(std::vector<std::uint8_t>(bytes, bytes + 1000),
                              std::vector<std::uint8_t>(expected.begin() + at, expected.begin() + at + 1000))
                        << at;
                }
            } else {
                for (std::int64_t e = 0; e < kBytes / 4; e += 7)
                    ASSERT_EQ(static_cast<std::uint32_t>(addresses.Entry(w, e)),
                              vqbytes::LoadLE32(expected.data() + e * 4))
                        << e;
            }
            EXPECT_EQ(set.Stats().fills, size == 1 ? 3 : 2);
            const std::int64_t fills = set.Stats().fills;
            EXPECT_EQ(set.Stats().mapped, copied < 0 ? 0 : fills - copied);
            EXPECT_EQ(set.Stats().transfers == 0, copied == 0);
        }
    }
}

// Windows filled through the stored mapping's own handle (ReadStored) read
// what windows filled through the file read, over every store: where the
// file offers no mapping or a write is pending above it they fall back to
// the file; a buffer over the file keeps its own window where it was.
TEST(WindowSet, StoredReadsGiveWhatTheFileGives) {
    ScratchFolder folder;
    const std::string name = folder / "data";
    const std::vector<TStore> stores = Stores(name);
    for (const TStore& c : stores) {
        for (const std::uint16_t size : {1, 4}) {
            SCOPED_TRACE(std::string(c.store) + (size == 1 ? ", data windows" : ", address windows"));
            MakeFile(name);
            TArray file(c.open(), size);
            FillStore(file, c, size);
            auto* buffer = dynamic_cast<TBufArray*>(&file.File());
            const std::int32_t bufferStart = buffer ? buffer->WindowStart() : 0;
            file.Seek(0);
            TDataWindowSet plainData, storedData;
            TAddressWindowSet plainAddresses, storedAddresses;
            TWindowSet& plain = size == 1 ? static_cast<TWindowSet&>(plainData) : plainAddresses;
            TWindowSet& stored = size == 1 ? static_cast<TWindowSet&>(storedData) : storedAddresses;
            stored.ReadStored(true);
            const std::int32_t window = size == 1 ? 65535 : 8000;
            // Everything through the stored reads first, then through the file.
            const auto readAll = [&](TWindowSet& set, TDataWindowSet& data, TAddressWindowSet& addresses) {
                file.Seek(0);
                const std::int32_t w = set.Add(file, window);
                std::vector<std::uint8_t> out;
                if (size == 1) {
                    for (std::int64_t at = 0; at + 1000 <= kBytes; at += 997) {
                        const std::uint8_t* bytes = data.Bytes(w, at, 1000);
                        out.insert(out.end(), bytes, bytes + 1000);
                    }
                } else {
                    for (std::int64_t e = 0; e < kBytes / 4; e += 7) {
                        const std::int32_t entry = addresses.Entry(w, e);
                        out.insert(out.end(), reinterpret_cast<const std::uint8_t*>(&entry),
                                   reinterpret_cast<const std::uint8_t*>(&entry) + 4);
                    }
                }
                return out;
            };
            const std::vector<std::uint8_t> viaStored = readAll(stored, storedData, storedAddresses);
            if (buffer && !c.pending) {
                EXPECT_EQ(buffer->WindowStart(), bufferStart) << "the buffer stays where it was";
            }
            EXPECT_EQ(viaStored, readAll(plain, plainData, plainAddresses));
            EXPECT_EQ(stored.Stats().fills, plain.Stats().fills);
            EXPECT_LE(stored.Stats().largestTransfer, 65535);
        }
    }
}

// Cut by its own array, the file's mapped pages past the new end read
// zeros and the next placement maps what is left; cut by someone else, the
// next placement finds the file short and the copy reports the read error.
TEST(WindowSet, ACutFileGivesZerosOrAnErrorNotACrash) {
    ScratchFolder folder;
    const std::string name = folder / "data";
    MakeFile(name);
    const std::int32_t page = static_cast<std::int32_t>(::sysconf(_SC_PAGESIZE));
    {
        TArray file(TDiskFile::OpenNamed(-1, name, kAccessReadWrite, kShareRead), 1);
        TDataWindowSet data;
        data.Map(true);
        const std::int32_t w = data.Add(file, 250000);
        ASSERT_EQ(data.Stats().mapped, 1);
        file.File().Resize(100000 - kBytes);
        const std::uint8_t* tail = data.Bytes(w, 200000, 10);
        EXPECT_EQ(std::vector<std::uint8_t>(tail, tail + 10), std::vector<std::uint8_t>(10, 0));
        const std::int64_t kept = 100000 / page * page - 10;
        const std::uint8_t* head = data.Bytes(w, kept, 10);
        EXPECT_EQ(head[9], ByteAt(kept + 9)) << "the page holding the new end stays";
        data.Forget();
        const std::uint8_t* again = data.Bytes(w, 99990, 10);
        EXPECT_EQ(again[9], ByteAt(99999));
        EXPECT_EQ(data.Stats().mapped, 2);
    }
    MakeFile(name);
    {
        TArray file(TDiskFile::OpenNamed(-1, name, kAccessReadWrite, kShareRead), 1);
        TDataWindowSet data;
        data.Map(true);
        const std::int32_t w = data.Add(file, 250000);
        ASSERT_EQ(::truncate(name.c_str(), 100000), 0);
        EXPECT_EQ(ErrorOf([&] { data.Bytes(w, 300000, 10); }), Number(Err::ArrayErrorReadingFile));
        EXPECT_EQ(data.Stats().mapped, 1);
    }
}

// Detached windows copy what the file holds through its mapping's handle,
// filled at the first use on whichever thread uses the set; a file that
// offers no mapping gives no detached window, and a file cut by someone
// else gives the read error. Told to map as well, the same windows lie in
// those mappings and give the same bytes, copying only where the file was
// cut.
TEST(WindowSet, DetachedWindowsCopyThroughTheMappingOnAnyThread) {
    ScratchFolder folder;
    const std::string name = folder / "data";
    // Only a file the set may map whole detaches.
    const bool detachesByStore[] = {true, true, false, false, false};
    const std::vector<TStore> stores = Stores(name);
    for (const bool mapped : {false, true}) {
        for (std::size_t k = 0; k < stores.size(); ++k) {
            const TStore& c = stores[k];
            const bool detaches = detachesByStore[k];
            for (const std::uint16_t size : {1, 4}) {
                SCOPED_TRACE(std::string(c.store) + (size == 1 ? ", data windows" : ", address windows") +
                             (mapped ? ", mapped" : ", copied"));
                MakeFile(name);
                TArray file(c.open(), size);
                FillStore(file, c, size);
                TDataWindowSet data;
                TAddressWindowSet addresses;
                TWindowSet& set = size == 1 ? static_cast<TWindowSet&>(data) : addresses;
                set.Detach(true);
                set.Map(mapped);
                const std::int32_t w = set.Add(file, size == 1 ? 30000 : 2000);
                if (!detaches) {
                    EXPECT_EQ(w, -1);
                    continue;
                }
                ASSERT_EQ(w, 0);
                EXPECT_EQ(set.Stats().fills, 0);
                EXPECT_EQ(set.FileCount(w), kBytes / size);
                bool same = true;
                std::thread([&] {
                    if (size == 1) {
                        for (std::int64_t at = 0; at + 1000 <= kBytes && same; at += 997) {
                            const std::uint8_t* bytes = data.Bytes(w, at, 1000);
                            for (std::int64_t i = 0; i < 1000; ++i) same = same && bytes[i] == ByteAt(at + i);
                        }
                    } else {
                        for (std::int64_t e = 0; e < kBytes / 4 && same; e += 7) {
                            const std::uint8_t b[4] = {ByteAt(4 * e), ByteAt(4 * e + 1), ByteAt(4 * e + 2),
                                                       ByteAt(4 * e + 3)};
                            same = static_cast<std::uint32_t>(addresses.Entry(w, e)) == vqbytes::LoadLE32(b);
                        }
                    }
                }).join();
                EXPECT_TRUE(same);
                EXPECT_GT(set.Stats().fills, 1);
                if (mapped) {
                    EXPECT_EQ(set.Stats().mapped, set.Stats().fills);
                    EXPECT_EQ(set.Stats().transfers, 0);
                } else {
                    EXPECT_EQ(set.Stats().mapped, 0);
                }
            }
        }
        MakeFile(name);
        TArray file(TDiskFile::OpenNamed(-1, name, kAccessReadWrite, kShareRead), 1);
        TDataWindowSet data;
        data.Detach(true);
        data.Map(mapped);
        const std::int32_t w = data.Add(file, 30000);
        ASSERT_EQ(::truncate(name.c_str(), 100000), 0);
        EXPECT_EQ(data.Bytes(w, 10, 10)[9], ByteAt(19));
        EXPECT_EQ(ErrorOf([&] { data.Bytes(w, 300000, 10); }), Number(Err::ArrayErrorReadingFile));
        // The window over the cut pages was copied, not placed there.
        EXPECT_EQ(data.Stats().mapped, mapped ? 1 : 0);
    }
}

}  // namespace
}  // namespace vqdb

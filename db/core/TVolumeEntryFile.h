// A file inside a volume container (TVolumeContainer.h): a record array
// whose bytes are the concatenation of up to 256 extents of the host file,
// listed in up to four extent tables.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "db/core/TArrayFile.h"

namespace vqdb {

class TVolumeContainer;

// A directory entry, as stored in the root directory file (and, for the
// root directory file itself, in the volume header at 128):
//    0  int32      parent directory id; -1 a free slot, 0 the root
//    4  uint32     flags: low 16 bits the kind (1 directory, 2 file),
//                  high 16 bits user flags
//    8  int32      a directory's id (1 or more), a file's size in bytes
//   12  uint32[4]  host offsets of the extent tables, 0 = none
//   28  char[228]  name, zero-terminated and zero-padded
struct TVolumeDirEntry {
    std::int32_t parent;
    std::uint32_t flags;
    std::int32_t sizeOrId;
    std::uint32_t tables[4];
    char name[228];
};
static_assert(sizeof(TVolumeDirEntry) == 256);
static_assert(offsetof(TVolumeDirEntry, sizeOrId) == 8 && offsetof(TVolumeDirEntry, tables) == 12 &&
              offsetof(TVolumeDirEntry, name) == 28);

// An extent table: 64 rows {uint32 host offset, uint32 length}; a length of
// 0 ends the rows in use.
inline constexpr std::uint32_t kExtentTableSize = 512;
inline constexpr std::int32_t kExtentsPerTable = 64;
inline constexpr std::int32_t kMaxExtents = 4 * kExtentsPerTable;
inline constexpr std::uint32_t kVolumeKindDirectory = 1;
inline constexpr std::uint32_t kVolumeKindFile = 2;
inline constexpr std::uint32_t kVolumeKinds = kVolumeKindDirectory | kVolumeKindFile;
inline constexpr std::size_t kMaxVolumeName = 227;
// The directory id that opens the root directory file.
inline constexpr std::int32_t kRootDirectoryFile = INT32_MIN;

class TVolumeEntryFile final : public TNamedFile {
public:
    // The root directory file for kRootDirectoryFile; otherwise a file
    // entry of the directory: created (CreateEntry with kind 2) for any
    // initial count but -1, else looked up by exact name (503 when there is
    // none). A negative directory id reports 541, an empty name 540.
    // Auto-extend starts on. The container must outlive the file.
    static std::unique_ptr<TVolumeEntryFile> Open(std::int32_t initialCount, std::string_view name,
                                                  TVolumeContainer& container, std::int32_t directoryId);

    TVolumeEntryFile(TVolumeContainer& container, std::string_view name, const TVolumeDirEntry& entry,
                     std::int32_t entryIndex, std::int32_t initialCount);
    ~TVolumeEntryFile() override;

    // Loads the extent list (extent tables or extents outside the host or
    // sharing bytes, or fewer bytes than the size, report 539), takes the
    // count from the size and gives a created file its initial count.
    void SetRecordSize(std::uint16_t size) override;
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override;
    // Fills allocated extents first, then grows the last extent in place when
    // it ends at the container's end of data, else appends an extent, in the
    // container's free space when it has room (the 257th reports 542).
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override;
    // Writes the changed extent tables and the entry's size and table
    // offsets.
    void Flush() override;
    void Close() override { Flush(); }
    std::int32_t PreferredBlock() override { return 0; }
    std::int64_t Capacity() override;
    // Shrinking keeps the extents; growing allocates. Bytes gained are zero.
    void Resize(std::int32_t delta) override;

    std::int32_t EntryIndex() const { return entryIndex_; }
    std::int32_t ExtentCount() const { return extents_; }

private:
    struct TExtent {
        std::int64_t start;  // logical byte offset in the file
        std::uint32_t offset;
        std::uint32_t length;
        bool dirty;
    };

    void LoadExtents();
    std::int64_t Allocated() const;
    // Clears the allocated bytes from the size up to `end`.
    void ZeroFrom(std::int64_t end);
    // Makes the extents reach `end` bytes.
    void Allocate(std::int64_t end);
    // Moves bytes between the file's byte offset and the buffer, extent by
    // extent, at most 65535 bytes per host transfer.
    void Transfer(std::int64_t offset, std::uint8_t* data, std::int64_t bytes, bool write);

    TVolumeContainer& container_;
    TArrayFile& host_;
    TVolumeDirEntry entry_;
    std::array<TExtent, kMaxExtents> rows_{};
    std::int32_t extents_ = 0;
    bool entryDirty_ = false;
    std::int32_t entryIndex_;
    std::int32_t initialCount_;
};

}  // namespace vqdb

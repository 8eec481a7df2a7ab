// Files inside a volume: extents, their tables and the directory entry.
#include "db/core/TVolumeEntryFile.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

#include "base/ByteOrder.h"
#include "db/core/MessageTable.h"
#include "db/core/TVolumeContainer.h"

namespace vqdb {
namespace {

// Presents a volume file, stored as up to four tables of extents scattered through the host, as
// one contiguous array of records. SetRecordSize must come before any access: it loads the tables
// into rows_ and turns the entry's byte size into a record count. Reads and writes then pass
// through Transfer, which maps file offsets to host offsets, while growth goes through Allocate,
// which takes space from the container. New extents and sizes stay in memory until Flush writes
// the changed tables and then the directory entry.
constexpr std::uint32_t kMaxHostTransfer = 65535;

std::uint32_t Long(const std::uint8_t* p) {
    return vqbytes::LoadLE32(p);
}

void PutLong(std::uint8_t* p, std::uint32_t v) {
    vqbytes::StoreLE32(p, v);
}

}  // namespace

// An initialCount of -1 opens an existing file; every other value, 0 included, creates the entry.
// The entry is read back by index afterwards, so extent tables left in a reused slot come along.
// The root directory file has no entry of its own and gets index -1, which sends Flush to
// SetRootEntry.
std::unique_ptr<TVolumeEntryFile> TVolumeEntryFile::Open(std::int32_t initialCount, std::string_view name,
                                                         TVolumeContainer& container,
                                                         std::int32_t directoryId) {
    if (directoryId == kRootDirectoryFile)
        return std::make_unique<TVolumeEntryFile>(container, "", container.RootEntry(), -1, initialCount);
    if (directoryId < 0) FatalError(Err::ArrayInvalidVolumeDirectoryID);
    if (name.empty()) FatalError(Err::ArrayEmptyFileName);
    std::int32_t index;
    if (initialCount != -1) {
        index = container.CreateEntry(name, kVolumeKindFile, directoryId);
    } else {
        index = container.FindFile(name, directoryId);
        if (index < 0) FatalError(Err::ArrayFileNotFound);
    }
    return std::make_unique<TVolumeEntryFile>(container, name, container.ReadEntry(index), index,
                                              initialCount);
}

// The initial count is only kept here, because it cannot become a byte size until SetRecordSize
// supplies the record size.
TVolumeEntryFile::TVolumeEntryFile(TVolumeContainer& container, std::string_view name,
                                   const TVolumeDirEntry& entry, std::int32_t entryIndex,
                                   std::int32_t initialCount)
    : TNamedFile(name),
      container_(container),
      host_(container.Host()),
      entry_(entry),
      entryIndex_(entryIndex),
      initialCount_(initialCount) {
    autoExtend_ = true;
}

// Flush writes through the container and its host, so both must outlive this object.
TVolumeEntryFile::~TVolumeEntryFile() {
    RunInDestructor([this] { Flush(); });
}

// Rebuilds rows_ from the tables, giving each extent the file offset where it starts: lengths 512
// and 1000 yield starts 0 and 512. A zero table offset or a zero length ends the list.
void TVolumeEntryFile::LoadExtents() {
    const std::int64_t hostSize = host_.Count();
    extents_ = 0;
    std::int64_t start = 0;
    // Host bytes [first, end) of each extent and extent table.
    std::array<std::pair<std::int64_t, std::int64_t>, kMaxExtents + 4> spans;
    std::size_t used = 0;
    for (int t = 0; t < 4 && entry_.tables[t] != 0; ++t) {
        if (entry_.tables[t] < kVolumeHeaderSize ||
            entry_.tables[t] + std::int64_t(kExtentTableSize) > hostSize)
            FatalError(Err::ArrayInvalidVolumeVersion);
        spans[used++] = {entry_.tables[t], entry_.tables[t] + std::int64_t(kExtentTableSize)};
        std::uint8_t table[kExtentTableSize];
        host_.ReadAt(static_cast<std::int32_t>(entry_.tables[t]), table, kExtentTableSize);
        for (int r = 0; r < kExtentsPerTable; ++r) {
            const std::uint32_t offset = Long(table + 8 * r), length = Long(table + 8 * r + 4);
            if (length == 0) {
                // Ends the outer loop too: its increment makes t 5, and t < 4 is tested before
                // tables[t] is touched.
                t = 4;
                break;
            }
            // The sum is taken in 64 bits, so an offset near the 32-bit limit cannot wrap round
            // and pass.
            if (offset < kVolumeHeaderSize || offset + std::int64_t(length) > hostSize)
                FatalError(Err::ArrayInvalidVolumeVersion);
            spans[used++] = {offset, offset + std::int64_t(length)};
            rows_[extents_++] = {start, offset, length, false};
            start += length;
        }
    }
    // No two of them share a byte: the volume never writes such a file, and
    // a damaged one could otherwise claim many times the host's size.
    std::sort(spans.begin(), spans.begin() + used);
    // After sorting, comparing neighbours is enough. Ends are exclusive, so [512, 1024) followed
    // by [1024, 2048) passes.
    for (std::size_t k = 1; k < used; ++k)
        if (spans[k].first < spans[k - 1].second) FatalError(Err::ArrayInvalidVolumeVersion);
    if (entry_.sizeOrId < 0 || entry_.sizeOrId > start) FatalError(Err::ArrayInvalidVolumeVersion);
}

// The count rounds down: 1000 bytes in 256-byte records give 3. Extents not yet flushed would be
// lost by the reload, so a later call needs a Flush first.
void TVolumeEntryFile::SetRecordSize(std::uint16_t size) {
    CheckRecordSize(size);
    recordSize_ = size;
    LoadExtents();
    count_ = entry_.sizeOrId / size;
    ClampPosition();
    if (initialCount_ >= 0) {
        const std::int32_t wanted = initialCount_;
        // Cleared before the Resize so that another SetRecordSize does not force the initial count
        // again.
        initialCount_ = -1;
        Resize(wanted - count_);
    }
}

std::int64_t TVolumeEntryFile::Allocated() const {
    return extents_ == 0 ? 0 : rows_[extents_ - 1].start + rows_[extents_ - 1].length;
}

void TVolumeEntryFile::Allocate(std::int64_t end) {
    const std::int64_t allocated = Allocated();
    const std::int64_t need = end - allocated;
    if (need <= 0) return;
    if (extents_ > 0) {
        TExtent& last = rows_[extents_ - 1];
        // An extent that ends at the end of data grows in place by exactly the need and uses up no
        // row. Its length must still fit the table's 32-bit field.
        if (last.offset + std::int64_t(last.length) == container_.EndOfData() &&
            last.length + need <= UINT32_MAX) {
            container_.AdvanceEndOfData(need);
            last.length += static_cast<std::uint32_t>(need);
            last.dirty = true;
            return;
        }
    }
    if (extents_ == kMaxExtents) FatalError(Err::ArrayCanHandle256ClustersOnly);
    // New extents grow with the file, to make the limited rows last: with 10000 bytes allocated
    // and 256 needed, 601 are taken; with 8000 allocated, the minimum of 512 applies.
    const std::int64_t length =
        std::max<std::int64_t>(need, std::max<std::int64_t>(512, allocated * 6 / 100 + 1));
    std::int64_t offset = container_.TakeFree(length);
    if (offset < 0) {
        offset = container_.EndOfData();
        container_.AdvanceEndOfData(length);
    }
    rows_[extents_++] = {allocated, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length),
                         true};
}

void TVolumeEntryFile::Transfer(std::int64_t offset, std::uint8_t* data, std::int64_t bytes, bool write) {
    // Invariant: the extents cover every byte below Allocated(), and callers
    // stay below it (the size is checked against it on load).
    if (bytes <= 0) return;
    assert(offset + bytes <= Allocated());
    // The last extent that starts at or before the offset.
    const TExtent* row = std::upper_bound(rows_.data(), rows_.data() + extents_, offset,
                                          [](std::int64_t at, const TExtent& e) { return at < e.start; }) -
                         1;
    // With extents of 512 bytes at host 512 and 1000 bytes at host 4096, 100 bytes from offset 500
    // move as 12 at host 1012, then 88 at 4096.
    while (bytes > 0) {
        const std::int64_t within = offset - row->start;
        const std::int64_t k = std::min<std::int64_t>({row->length - within, bytes, kMaxHostTransfer});
        const auto at = static_cast<std::int32_t>(row->offset + within);
        if (write)
            host_.WriteAt(at, data, static_cast<std::uint32_t>(k));
        else
            host_.ReadAt(at, data, static_cast<std::uint32_t>(k));
        data += k;
        offset += k;
        bytes -= k;
        // This may step past the last row, but only when bytes has reached 0, so that row is not
        // read.
        if (offset == row->start + row->length) ++row;
    }
}

// Must run before sizeOrId changes, since it starts there, and before Allocate, so that only older
// extents are cleared. With size 300, 512 allocated and end 1000, it clears 300 to 511.
void TVolumeEntryFile::ZeroFrom(std::int64_t end) {
    // Bytes past the size that already had extents may hold what an earlier
    // (shrunk, deleted or re-created) file left there.
    static const std::uint8_t zeros[4096] = {};
    for (std::int64_t at = entry_.sizeOrId; at < std::min(end, Allocated());) {
        const std::int64_t k = std::min<std::int64_t>(std::min(end, Allocated()) - at, sizeof zeros);
        Transfer(at, const_cast<std::uint8_t*>(zeros), k, true);
        at += k;
    }
}

// CheckRead has to come first: Transfer knows only the allocated bytes, which may reach beyond the
// file's size.
void TVolumeEntryFile::ReadAt(std::int32_t record, void* buffer, std::uint32_t n) {
    CheckRead(record, n);
    Transfer(static_cast<std::int64_t>(Bytes(record)), static_cast<std::uint8_t*>(buffer),
             static_cast<std::int64_t>(Bytes(n)), false);
    position_ = record + static_cast<std::int32_t>(n);
}

void TVolumeEntryFile::WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) {
    CheckWrite(record, n);
    const auto from = static_cast<std::int64_t>(Bytes(record));
    const auto to = static_cast<std::int64_t>(Bytes(std::int64_t(record) + n));
    if (to > INT32_MAX) FatalError(Err::ArrayCannotExpandFile);
    // Clears only the gap between the old size and the first record written; the rest is
    // overwritten below.
    ZeroFrom(from);
    Allocate(to);
    Transfer(from, static_cast<std::uint8_t*>(const_cast<void*>(buffer)), to - from, true);
    if (to > entry_.sizeOrId) {
        entry_.sizeOrId = static_cast<std::int32_t>(to);
        entryDirty_ = true;
    }
    position_ = record + static_cast<std::int32_t>(n);
    count_ = std::max(count_, position_);
    // An extent may be longer than the bytes written, and LoadExtents rejects one that runs past
    // the host's end.
    container_.ExtendHost();
}

// Shrinking lowers only the size and keeps the extents, so later growth uses them again after
// ZeroFrom has cleared the stale bytes.
void TVolumeEntryFile::Resize(std::int32_t delta) {
    if (delta == 0) return;
    const std::int64_t wanted = std::int64_t(count_) + delta;
    if (wanted < 0 || wanted > INT32_MAX) FatalError(Err::ArrayBoundsViolation);
    const auto bytes = static_cast<std::int64_t>(Bytes(wanted));
    if (bytes > INT32_MAX) FatalError(Err::ArrayCannotExpandFile);
    if (wanted > count_) {
        ZeroFrom(bytes);
        Allocate(bytes);
        container_.ExtendHost();
    }
    entry_.sizeOrId = static_cast<std::int32_t>(bytes);
    entryDirty_ = true;
    count_ = static_cast<std::int32_t>(wanted);
    ClampPosition();
}

// Tables go first, because placing a new one changes the entry written after them. Unused rows
// stay zero, which is the end mark LoadExtents looks for.
void TVolumeEntryFile::Flush() {
    for (int t = 0; t < 4; ++t) {
        const std::int32_t first = t * kExtentsPerTable;
        const std::int32_t last = std::min(first + kExtentsPerTable, extents_);
        if (first >= last) break;
        if (std::none_of(rows_.data() + first, rows_.data() + last, [](const TExtent& e) { return e.dirty; }))
            continue;
        std::uint8_t table[kExtentTableSize] = {};
        for (std::int32_t r = first; r < last; ++r) {
            PutLong(table + 8 * (r - first), rows_[r].offset);
            PutLong(table + 8 * (r - first) + 4, rows_[r].length);
        }
        if (entry_.tables[t] == 0) {
            const std::int64_t reused = container_.TakeFree(kExtentTableSize);
            entry_.tables[t] = static_cast<std::uint32_t>(reused >= 0 ? reused : container_.EndOfData());
            // A table placed here follows the last extent, so that extent can no longer grow in
            // place and the next Allocate starts a new one.
            if (reused < 0) container_.AdvanceEndOfData(kExtentTableSize);
            entryDirty_ = true;
        }
        host_.WriteAt(static_cast<std::int32_t>(entry_.tables[t]), table, kExtentTableSize);
        for (std::int32_t r = first; r < last; ++r) rows_[r].dirty = false;
    }
    if (!entryDirty_) return;
    if (entryIndex_ < 0) {
        container_.SetRootEntry(entry_);
    } else {
        // Only the size and the tables are this file's: the name and flags
        // may have changed in the directory meanwhile.
        TVolumeDirEntry stored = container_.ReadEntry(entryIndex_);
        stored.sizeOrId = entry_.sizeOrId;
        std::memcpy(stored.tables, entry_.tables, sizeof stored.tables);
        container_.WriteEntry(entryIndex_, stored);
    }
    entryDirty_ = false;
}

// The host's capacity in whole records of this file, so SetRecordSize must have run; space held by
// other files is not subtracted here.
std::int64_t TVolumeEntryFile::Capacity() {
    return host_.Capacity() / recordSize_;
}

}  // namespace vqdb

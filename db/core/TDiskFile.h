// A record array in a disk file.
//
// Share modes are kept by advisory locks: an open fails when its access is
// one that an open already holding the file does not share, or when it does
// not share an access that such an open has. The locks are open-file-
// description locks, so two opens in one process are kept apart as well. On
// a file system that keeps no locks, files open without share modes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "db/core/TArrayFile.h"
#include "db/core/TFileMap.h"

namespace vqdb {

class TDiskFile final : public TNamedFile {
public:
    // initialCount -1 opens an existing file: no name reports 502; the open
    // is tried with `access` and, failing that, read-only; failing again it
    // reports 506 with "OLD: " and the name. Any other count creates the file
    // (emptied when it exists, a new temporary file when the name is empty,
    // deleted again on destruction); failure reports 506 with "NEW: " and
    // the name. The first SetRecordSize extends a created file to count
    // records. Auto-extend starts on.
    TDiskFile(std::int32_t initialCount, std::string_view name, std::uint32_t access, std::uint32_t share);
    ~TDiskFile() override;

    static std::unique_ptr<TDiskFile> OpenNamed(std::int32_t initialCount, std::string_view name,
                                                std::uint32_t access, std::uint32_t share);
    // A new temporary file, read and write, not shared.
    static std::unique_ptr<TDiskFile> OpenTemporary();

    void SetRecordSize(std::uint16_t size) override;
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override;
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override;
    // Pushes the data to the device (515); nothing for a temporary file,
    // which never outlives the object, nor for a file that this object has
    // neither written nor resized since its last push (an open starts
    // unpushed).
    void Flush() override;
    // Tests: the pushes to the device that Flush made in this process, and
    // the early writes to the device that writes started.
    static std::int64_t SyncsForTests();
    static std::int64_t WritebacksForTests();
    // A file that has this many bytes written since its last push or early
    // write starts writing them to the device, without waiting for it: the
    // push has less left to wait for.
    static constexpr std::uint64_t kWritebackBytes = 256 * 1024;
    std::int32_t PreferredBlock() override { return 1024 / recordSize_; }
    std::int64_t Capacity() override;
    // Cutting the file withdraws the mapped pages past its new end.
    void Resize(std::int32_t delta) override;
    // A regular file that other opens may not write: one mapping of its
    // records, kept while its size stays the same.
    std::shared_ptr<TFileMap> MapStored() override;

    // Closes the handle (508) and deletes a temporary file (509).
    void Close() override;
    bool IsTemporary() const { return temporary_; }
    // False when an open for writing fell back to read-only.
    bool IsWritable() const { return writable_; }

private:
    int fd_ = -1;
    bool temporary_ = false;
    bool writable_ = false;
    // Other opens are kept from writing (the share mode denies it and the
    // file system keeps the locks).
    bool writersKept_ = false;
    // Written or resized since the last push to the device, or not pushed
    // since the open.
    bool unsynced_ = true;
    // Bytes written since the last push or early write.
    std::uint64_t unwritten_ = 0;
    std::shared_ptr<TFileMap> map_;
    // Every mapping still in use, for withdrawing their pages when the
    // file is cut.
    std::vector<std::weak_ptr<TFileMap>> maps_;
};

}  // namespace vqdb

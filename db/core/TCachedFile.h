// A record array over another (disk) file whose first records are kept in
// memory: reads and writes below the cached length use the memory copy,
// everything beyond goes to the file. Owns the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "db/core/TArrayFile.h"
#include "db/core/TMemoryFile.h"

namespace vqdb {

class TCachedFile final : public TArrayFile {
public:
    // Caches up to `cacheRecords` records; with `noDirectAccess` the locks
    // give no pointers.
    TCachedFile(std::unique_ptr<TArrayFile> file, std::int32_t cacheRecords, bool noDirectAccess);
    ~TCachedFile() override;

    // Sets the file's record size and auto-extend, takes its count and
    // copies the first min(count, cache) records into memory.
    void SetRecordSize(std::uint16_t size) override;
    TString GetName() const override { return file_->GetName(); }
    // A transfer that straddles the cached length is split.
    void ReadAt(std::int32_t record, void* buffer, std::uint32_t n) override;
    // A write that starts within the cached length and fits the memory copy
    // grows the cached length; while every record is cached, so does one
    // that starts past the end (the records passed over are zeros).
    void WriteAt(std::int32_t record, const void* buffer, std::uint32_t n) override;
    // Pointers into the memory copy, covering cached records only; null
    // beyond them. A second lock before Unlock reports 529.
    std::uint8_t* LockForward(std::int32_t record) override;
    std::uint8_t* LockBackward(std::int32_t record) override;
    void Unlock(bool modified) override;
    // Writes the cached records back when changed and flushes the file.
    void Flush() override;
    void Close() override;
    std::int32_t PreferredBlock() override { return file_->PreferredBlock(); }
    std::int64_t Capacity() override { return file_->Capacity(); }
    // Records gained are zeros; while every record is cached they are
    // cached too, as far as the memory copy reaches.
    void Resize(std::int32_t delta) override;

    std::int32_t CachedLength() const { return cached_; }
    // Whether every record is in memory and some changed since the last
    // write back.
    bool WholeAndDirty() const { return dirty_ && cached_ == count_; }
    // Writes every record, from memory, to `fresh` (a new empty file),
    // flushes it, runs `commit` (which renames it over the old file) and
    // takes it in place of the file, which is closed. Only for a copy that
    // is whole; a failure leaves the old file in place and the copy dirty.
    void MoveTo(std::unique_ptr<TArrayFile> fresh, const std::function<void()>& commit);
    // While every record is in memory (and none locked), makes room there
    // for `records` in all, so that the copy stays whole as the file grows
    // that far; false otherwise. 534 when the memory cannot be had.
    bool Reserve(std::int32_t records);

private:
    void WriteBack();
    // Zeros in memory from the cached length up to `end`, which becomes the
    // cached length.
    void CacheZeros(std::int32_t end);

    std::unique_ptr<TArrayFile> file_;
    std::int32_t cacheRecords_;
    bool noDirectAccess_;
    std::unique_ptr<TMemoryFile> memory_;
    std::int32_t cached_ = 0;
    bool dirty_ = false;
    bool locked_ = false;
};

}  // namespace vqdb
